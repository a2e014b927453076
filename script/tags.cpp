// The script's tags and the unknown-tag check (see tags.h).
#include "script/tags.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "script/diagnostics.h"

namespace script {
namespace {

// Tags of the readers that upper-case every word (the global section and the timeline), and of
// the players, which compare words exactly as written.
constexpr const char* kFoldedTags[] = {"<DEMO>", "<RESET>", "<END>", "<LOADSCREEN>", "<SCREEN>",
                                       "<3D_SCENE>", "<IMAGE>", "</DEMO>"};
constexpr const char* kExactTags[] = {"<XIMAGE>", "<ANIMATION>", "<V_SHADER>", "<RADIALZOOM>"};

std::string Upper(std::string word) {
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

// Edit distance (insertions, deletions, substitutions) between two short words.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

bool LooksLikeTag(const std::string& word) { return word.size() >= 3 && word.front() == '<' && word.back() == '>'; }

std::string NearestWord(const std::string& word, std::initializer_list<const char*> known) {
  const std::string upper = Upper(word);
  std::string best;
  size_t bestDistance = 3;
  for (const char* k : known) {
    const size_t d = Distance(upper, k);
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

void CheckTags(ScriptWordReader& script) {
  const std::initializer_list<const char*> all = {"<DEMO>",  "<RESET>",  "<END>",       "<LOADSCREEN>",
                                                  "<SCREEN>", "<3D_SCENE>", "<IMAGE>",   "</DEMO>",
                                                  "<XIMAGE>", "<ANIMATION>", "<V_SHADER>", "<RADIALZOOM>"};
  std::string word;
  while (word != "</DEMO>" && script.ReadWord(word)) {
    const size_t close = word.find('>');
    if (!word.empty() && word[0] == '<' && close != std::string::npos && close + 1 < word.size()) {
      // A tag run together with its first item is one word that no reader takes.
      const std::string upper = Upper(word.substr(0, close + 1));
      for (const char* tag : all)
        if (upper == tag)
          ReportAt(script, word + " is not read as " + tag + ": put a space between the tag and what follows");
      continue;
    }
    if (!word.empty() && word[0] == '<' && close == std::string::npos) {
      // A known tag without its closing bracket: no reader takes it, and its block's items are
      // read as words of the script.
      const std::string closed = Upper(word) + ">";
      for (const char* tag : all)
        if (closed == tag) ReportAt(script, word + " is never closed: no reader takes it; write " + tag);
      continue;
    }
    if (!LooksLikeTag(word)) continue;
    const std::string upper = Upper(word);
    if (std::find_if(std::begin(kFoldedTags), std::end(kFoldedTags), [&](const char* t) { return upper == t; }) !=
        std::end(kFoldedTags)) {
      if (upper == "</DEMO>" && word != upper)
        ReportAt(script, word + " ends only some readers: the archive images, animations and effects read on; "
                                "write </DEMO>");
      continue;
    }
    const auto exact = std::find_if(std::begin(kExactTags), std::end(kExactTags),
                                    [&](const char* t) { return upper == t; });
    if (exact != std::end(kExactTags)) {
      if (word != *exact) ReportAt(script, word + " is not read: this tag must be written in capitals, " + *exact);
      continue;
    }
    const std::string nearest = NearestWord(word, all);
    ReportAt(script, "unknown tag " + word + " is skipped by every reader" +
                         (nearest.empty() ? std::string() : " (did you mean " + nearest + "?)"));
  }
}

}  // namespace script
