// The script's tags and the unknown-tag check (see tags.h).
#include "script/tags.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "script/diagnostics.h"

namespace script {
namespace {

// The readers of the global section and the timeline upper-case every word; the players compare
// words exactly as written.
constexpr TagRow kTags[] = {
    {Block::Demo, "<DEMO>", true, "blocks"},
    {Block::Reset, "<RESET>", true, "blocks"},
    {Block::End, "<END>", true, "blocks"},
    {Block::LoadScreen, "<LOADSCREEN>", true, "blocks"},
    {Block::Screen, "<SCREEN>", true, "blocks"},
    {Block::Scene3d, "<3D_SCENE>", true, "entries"},
    {Block::Image, "<IMAGE>", true, "blocks"},
    {Block::DemoEnd, "</DEMO>", true, "blocks"},
    {Block::XImage, "<XIMAGE>", false, "blocks"},
    {Block::Animation, "<ANIMATION>", false, "blocks"},
    {Block::VShader, "<V_SHADER>", false, "entries"},
    {Block::RadialZoom, "<RADIALZOOM>", false, "entries"},
};

// The row whose word is the given one, case ignored; null when none is.
const TagRow* RowOf(const std::string& upperWord) {
  for (const TagRow& row : kTags)
    if (upperWord == row.word) return &row;
  return nullptr;
}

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

const TagRow& Tag(Block block) {
  for (const TagRow& row : kTags)
    if (row.block == block) return row;
  return kTags[0];  // unreachable: the table has a row for every block
}

void ReportTableFull(Block block, int limit) {
  const TagRow& row = Tag(block);
  Report(kScriptName,
         "more than " + std::to_string(limit) + " " + row.word + " " + row.noun + "; the rest are skipped");
}

bool LooksLikeTag(const std::string& word) { return word.size() >= 3 && word.front() == '<' && word.back() == '>'; }

namespace {

// The nearest of known words (at most two edits away), "" when none is close.
template <class Words, class WordOf>
std::string Nearest(const std::string& word, const Words& known, WordOf wordOf) {
  const std::string upper = Upper(word);
  std::string best;
  size_t bestDistance = 3;
  for (const auto& entry : known) {
    const char* k = wordOf(entry);
    const size_t d = Distance(upper, k);
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

}  // namespace

std::string NearestWord(const std::string& word, std::initializer_list<const char*> known) {
  return Nearest(word, known, [](const char* k) { return k; });
}

void CheckTags(os::ScriptWordReader& script) {
  std::string word;
  while (word != "</DEMO>" && script.ReadWord(word)) {
    const size_t close = word.find('>');
    if (!word.empty() && word[0] == '<' && close != std::string::npos && close + 1 < word.size()) {
      // A tag run together with its first item is one word that no reader takes.
      if (const TagRow* row = RowOf(Upper(word.substr(0, close + 1))))
        ReportAt(script, word + " is not read as " + row->word + ": put a space between the tag and what follows");
      continue;
    }
    if (!word.empty() && word[0] == '<' && close == std::string::npos) {
      // A known tag without its closing bracket: no reader takes it, and its block's items are
      // read as words of the script.
      if (const TagRow* row = RowOf(Upper(word) + ">"))
        ReportAt(script, word + " is never closed: no reader takes it; write " + row->word);
      continue;
    }
    if (!LooksLikeTag(word)) continue;
    if (const TagRow* row = RowOf(Upper(word))) {
      if (row->block == Block::DemoEnd && word != row->word)
        ReportAt(script, word + " ends only some readers: the archive images, animations and effects read on; "
                                "write </DEMO>");
      else if (!row->foldsCase && word != row->word)
        ReportAt(script, word + " is not read: this tag must be written in capitals, " + row->word);
      continue;
    }
    const std::string nearest = Nearest(word, kTags, [](const TagRow& row) { return row.word; });
    ReportAt(script, "unknown tag " + word + " is skipped by every reader" +
                         (nearest.empty() ? std::string() : " (did you mean " + nearest + "?)"));
  }
}

}  // namespace script
