// The script's tags: every tag word some reader of demo.ini takes, whether that reader folds case,
// and the check that says which tag-like words ("<...>") no reader takes. Readers of other files
// with tags of their own (scene descriptions) check their words with the same suggestion rule.
// Depends on: script/script_file (script words), script/diagnostics.
#pragma once
#include <initializer_list>
#include <string>

#include "script/script_file.h"

namespace script {

// Reads the script from its start to the first "</DEMO>" and reports every word of the form
// "<...>" that no reader takes: unknown tags (with the nearest known one, when close), and tags
// of case-sensitive readers written in another case, and known tags never closed ("<IMAGE").
// "</demo>" in another case is said too: the case-sensitive readers read past it.
void CheckTags(ScriptWordReader& script);

// The known word nearest to word (case ignored, at most two edits away), or "" when none is close.
std::string NearestWord(const std::string& word, std::initializer_list<const char*> known);

// Whether a word has the form of a tag: at least three characters, "<" first and ">" last.
bool LooksLikeTag(const std::string& word);

}  // namespace script
