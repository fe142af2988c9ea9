// Reads the wipe stage's tables from their text form, checks them and writes them as carried
// data (declared in warp/wipe_tables.h).
//
//   make_wipe_tables <out.cpp> <wipe_tables.txt>
//
// The text holds four kinds of section (see the file itself):
//   greys                 lines "first-last level" or "entry level", covering 0..255 once
//   tile <n>              20 rows of 20 pixels: . black, L 120, F 121, S 122
//   drawing <name>        9 rows of 16 cells: # in the word, . outside
//   order <Name> covers [!]<drawing>
//                         column/row pairs; the cells must fill the drawing exactly (or, with !,
//                         every grid cell outside it)
// Checks: every entry has one level 0..63; four tiles of 20x20; tile 0 shows, in the greys, the
// same bevel as a logo cell at rest; every order has its fixed count, no cell twice, exactly
// the cells of its drawing; WipeOrderA and WipeOrderB together hold each of the 144 cells once.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kTileSide = 20, kTileCount = 4;
constexpr int kGridColumns = 16, kGridRows = 9;
constexpr std::uint16_t kSkip = 0xFFFF;
constexpr int kSkipsAtEachEnd = 3;

struct OrderSpec {
  const char* name;
  int entries;  // cells plus the skip markers at both ends
};
const OrderSpec kOrders[] = {{"WipeOrderA", 113}, {"WipeOrderB", 43}, {"WipeOrderC", 53}};

using Grid = std::array<std::string, kGridRows>;
using Cell = std::pair<int, int>;  // column, row

struct Order {
  std::string covers;  // drawing name, with a leading ! for its complement
  std::vector<Cell> cells;
  int line = 0;
};

struct Tables {
  std::array<int, 256> greys;
  std::array<std::vector<std::string>, kTileCount> tiles;
  std::map<std::string, Grid> drawings;
  std::map<std::string, Order> orders;
  Tables() { greys.fill(-1); }
};

std::string gPath;
bool gFailed = false;

void Fail(int line, const std::string& what) {
  if (line > 0)
    std::fprintf(stderr, "%s:%d: %s\n", gPath.c_str(), line, what.c_str());
  else
    std::fprintf(stderr, "%s: %s\n", gPath.c_str(), what.c_str());
  gFailed = true;
}

bool Blank(const std::string& s) {
  return s.find_first_not_of(" \t\r") == std::string::npos;
}

int TileEntry(char c) {
  switch (c) {
    case '.':
      return 0;
    case 'L':
      return 120;
    case 'F':
      return 121;
    case 'S':
      return 122;
    default:
      return -1;
  }
}

// Parses the whole file; sections end at the next keyword line.
void Parse(std::istream& in, Tables& t) {
  enum class Section { kNone, kGreys, kTile, kDrawing, kOrder } section = Section::kNone;
  std::vector<std::string>* tile = nullptr;
  Grid* drawing = nullptr;
  int drawingRows = 0;
  Order* order = nullptr;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (Blank(text) || text[0] == '#') continue;
    std::istringstream words(text);
    std::string key;
    words >> key;
    if (key == "greys") {
      section = Section::kGreys;
    } else if (key == "tile") {
      int n = -1;
      words >> n;
      if (n < 0 || n >= kTileCount || !t.tiles[n].empty())
        Fail(line, "bad or repeated tile number");
      tile = (n >= 0 && n < kTileCount) ? &t.tiles[n] : nullptr;
      section = Section::kTile;
    } else if (key == "drawing") {
      std::string name;
      words >> name;
      if (name.empty() || t.drawings.count(name)) Fail(line, "drawing without a name, or repeated");
      drawing = &t.drawings[name];
      drawingRows = 0;
      section = Section::kDrawing;
    } else if (key == "order") {
      std::string name, coversWord, covers;
      words >> name >> coversWord >> covers;
      if (coversWord != "covers" || covers.empty())
        Fail(line, "expected: order <Name> covers <drawing>");
      if (t.orders.count(name)) Fail(line, "repeated order " + name);
      order = &t.orders[name];
      order->covers = covers;
      order->line = line;
      section = Section::kOrder;
    } else if (section == Section::kGreys) {
      int first = -1, last = -1, level = -1;
      char dash = 0;
      std::istringstream range(key);
      range >> first;
      last = first;
      if (range >> dash) {
        if (dash != '-' || !(range >> last)) first = -1;
      }
      if (!(words >> level) || first < 0 || last < first || last > 255 || level < 0 || level > 63) {
        Fail(line, "expected: <entry>[-<entry>] <level 0..63>");
        continue;
      }
      for (int e = first; e <= last; ++e) {
        if (t.greys[e] >= 0) Fail(line, "entry " + std::to_string(e) + " given twice");
        t.greys[e] = level;
      }
    } else if (section == Section::kTile) {
      if (!tile) continue;
      if (text.size() != kTileSide) Fail(line, "a tile row has 20 pixels");
      for (char c : text)
        if (TileEntry(c) < 0) Fail(line, std::string("unknown tile pixel '") + c + "'");
      tile->push_back(text);
    } else if (section == Section::kDrawing) {
      if (drawingRows >= kGridRows) {
        Fail(line, "a drawing has 9 rows");
        continue;
      }
      if (text.size() != kGridColumns || text.find_first_not_of(".#") != std::string::npos)
        Fail(line, "a drawing row has 16 cells of . or #");
      (*drawing)[drawingRows++] = text;
    } else if (section == Section::kOrder) {
      std::istringstream pairs(text);
      std::string pair;
      while (pairs >> pair) {
        int c = -1, r = -1;
        char slash = 0;
        std::istringstream p(pair);
        if (!(p >> c >> slash >> r) || slash != '/' || c < 0 || c >= kGridColumns || r < 0 ||
            r >= kGridRows) {
          Fail(line, "bad cell '" + pair + "' (column 0..15 / row 0..8)");
          continue;
        }
        order->cells.push_back({c, r});
      }
    } else {
      Fail(line, "text outside a section");
    }
  }
}

// The logo cell's palette entry at (x, y): rows 0, 1, 2..17, 18, 19 use 20, 40, 60, 80, 100 + x.
int LogoCellEntry(int x, int y) {
  int base = y == 0 ? 20 : y == 1 ? 40 : y <= 17 ? 60 : y == 18 ? 80 : 100;
  return base + x;
}

void Check(Tables& t) {
  for (int e = 0; e < 256; ++e)
    if (t.greys[e] < 0) Fail(0, "greys: entry " + std::to_string(e) + " has no level");
  for (int n = 0; n < kTileCount; ++n)
    if (t.tiles[n].size() != kTileSide) Fail(0, "tile " + std::to_string(n) + " needs 20 rows");
  if (gFailed) return;
  // Tile 0 stands in for a logo cell at rest, so in the bevel greys both must look the same.
  for (int y = 0; y < kTileSide; ++y)
    for (int x = 0; x < kTileSide; ++x) {
      int tileEntry = TileEntry(t.tiles[0][y][x]);
      if (tileEntry == 0 || t.greys[tileEntry] != t.greys[LogoCellEntry(x, y)])
        Fail(0, "tile 0 differs from a logo cell at rest at x " + std::to_string(x) + ", y " +
                    std::to_string(y));
    }
  for (const auto& expected : kOrders) {
    auto it = t.orders.find(expected.name);
    if (it == t.orders.end()) {
      Fail(0, std::string("missing order ") + expected.name);
      continue;
    }
    const Order& o = it->second;
    int entries = static_cast<int>(o.cells.size()) + 2 * kSkipsAtEachEnd;
    if (entries != expected.entries)
      Fail(o.line, std::string(expected.name) + " has " + std::to_string(entries) +
                       " entries, not " + std::to_string(expected.entries));
    std::set<Cell> seen;
    for (const Cell& c : o.cells)
      if (!seen.insert(c).second)
        Fail(o.line, std::string(expected.name) + " lists cell " + std::to_string(c.first) + "/" +
                         std::to_string(c.second) + " twice");
    bool outside = !o.covers.empty() && o.covers[0] == '!';
    std::string name = outside ? o.covers.substr(1) : o.covers;
    auto d = t.drawings.find(name);
    if (d == t.drawings.end()) {
      Fail(o.line, "no drawing " + name);
      continue;
    }
    for (int r = 0; r < kGridRows; ++r)
      for (int c = 0; c < kGridColumns; ++c) {
        bool inWord = d->second[r].size() == kGridColumns && d->second[r][c] == '#';
        if ((inWord != outside) != (seen.count({c, r}) == 1))
          Fail(o.line, std::string(expected.name) + " and drawing " + name + " disagree at cell " +
                           std::to_string(c) + "/" + std::to_string(r));
      }
  }
  if (gFailed) return;
  std::map<Cell, int> uses;
  for (const char* name : {"WipeOrderA", "WipeOrderB"})
    for (const Cell& c : t.orders[name].cells) ++uses[c];
  for (int r = 0; r < kGridRows; ++r)
    for (int c = 0; c < kGridColumns; ++c)
      if (uses[{c, r}] != 1)
        Fail(0, "WipeOrderA and WipeOrderB hold cell " + std::to_string(c) + "/" +
                    std::to_string(r) + " " + std::to_string(uses[{c, r}]) + " times");
}

void Write(std::FILE* out, const Tables& t) {
  std::fprintf(out, "// Generated by tools/make_wipe_tables from %s. Do not edit.\n",
               gPath.c_str());
  std::fprintf(out, "#include \"warp/wipe_tables.h\"\n\n");
  std::fprintf(out, "const std::uint8_t TargetGreys[256] = {");
  for (int e = 0; e < 256; ++e) std::fprintf(out, "%s%d,", e % 20 ? "" : "\n  ", t.greys[e]);
  std::fprintf(out, "\n};\n\nconst std::uint8_t FlipTiles[%d][%d] = {\n", kTileCount,
               kTileSide * kTileSide);
  for (const auto& tile : t.tiles) {
    std::fprintf(out, "  {");
    for (const auto& row : tile) {
      std::fprintf(out, "\n    ");
      for (char c : row) std::fprintf(out, "%d,", TileEntry(c));
    }
    std::fprintf(out, "\n  },\n");
  }
  std::fprintf(out, "};\n");
  for (const auto& expected : kOrders) {
    const Order& o = t.orders.at(expected.name);
    std::vector<std::uint16_t> entries(kSkipsAtEachEnd, kSkip);
    for (const Cell& c : o.cells)
      entries.push_back(static_cast<std::uint16_t>(6400 * c.second + 20 * c.first));
    entries.insert(entries.end(), kSkipsAtEachEnd, kSkip);
    // The bound is the count written here: a mismatch with the header's is a compile error.
    std::fprintf(out, "\nconst std::uint16_t %s[%zu] = {", expected.name, entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
      std::fprintf(out, "%s0x%04X,", i % 10 ? " " : "\n  ", entries[i]);
    std::fprintf(out, "\n};\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_wipe_tables <out.cpp> <wipe_tables.txt>\n");
    return 2;
  }
  gPath = argv[2];
  std::ifstream in(gPath);
  if (!in) {
    std::fprintf(stderr, "make_wipe_tables: cannot read %s\n", gPath.c_str());
    return 1;
  }
  Tables t;
  Parse(in, t);
  Check(t);
  if (gFailed) return 1;
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::fprintf(stderr, "make_wipe_tables: cannot write %s\n", argv[1]);
    return 1;
  }
  Write(out, t);
  return std::fclose(out) == 0 ? 0 : 1;
}
