// The script's tags: one table of every block tag of demo.ini (its word, whether its reader folds
// case, what one block is called in the author's lines), from which the readers take their tag
// words, the tag check its known words and the diagnostics their names. The check says which
// tag-like words ("<...>") no reader takes. Readers of other files with tags of their own (scene
// descriptions) check their words with the same suggestion rule.
// Depends on: script/script_file (script words), script/diagnostics.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

#include "script/script_file.h"

namespace script {

// The blocks and markers of the script, in the order the table lists them.
enum class Block {
  Demo, Reset, End, LoadScreen, Screen, Scene3d, Image, DemoEnd, XImage, Animation, VShader, RadialZoom
};

struct TagRow {
  Block block;
  const char* word;   // the tag as written, "<IMAGE>"
  bool foldsCase;     // its reader upper-cases words before comparing (else the word must be exact)
  const char* noun;   // one block in the author's lines: "entries" or "blocks"
};

// The row of a block; the table holds every Block.
const TagRow& Tag(Block block);
// The tag word of a block, "<IMAGE>".
inline const char* TagWord(Block block) { return Tag(block).word; }

// The timeline's scan: reads demo.ini from its start to "</DEMO>", upper-casing every word, and
// calls read(script, word) at each block of the given tag. read takes the block's items and may
// leave another word in word, which the scan then goes on from. False when the script cannot be
// read (its box is shown).
template <class ReadBlock>
bool ScanFoldedBlocks(Block block, ReadBlock&& read) {
  os::ScriptWordReader script;
  if (!OpenScript(script)) return false;
  const std::string tag = Tag(block).word;
  char word[os::ScriptWordReader::kWordBuffer] = {};
  while (std::string_view(word) != "</DEMO>" && !script.AtEnd()) {
    script.ReadWord(word);
    os::StrUpper(word);
    if (word == tag) read(script, word);
  }
  return true;
}

// Says once that a block's table is full: "more than N <TAG> blocks; the rest are skipped".
void ReportTableFull(Block block, int limit);

// Reads the script from its start to the first "</DEMO>" and reports every word of the form
// "<...>" that no reader takes: unknown tags (with the nearest known one, when close), and tags
// of case-sensitive readers written in another case, and known tags never closed ("<IMAGE").
// "</demo>" in another case is said too: the case-sensitive readers read past it.
void CheckTags(os::ScriptWordReader& script);

// The known word nearest to word (case ignored, at most two edits away), or "" when none is close.
std::string NearestWord(const std::string& word, std::initializer_list<const char*> known);

// Whether a word has the form of a tag: at least three characters, "<" first and ">" last.
bool LooksLikeTag(const std::string& word);

}  // namespace script
