/*
 * Builds nskfile's help text from the Command declarations. One function gives the tool-wide
 * listing of names and summaries. Another gives a command's usage lines, its details and its
 * option table. A third gives the short positional-word usage shown when a command gets the wrong
 * number of words. Synopses are split into words, with each bracketed group kept whole, then
 * wrapped at 80 columns. Option help is aligned at column 24.
 */
#include "tools/help.h"

#include <algorithm>

namespace nskfile {
namespace {

constexpr size_t kWidth = 80;
constexpr size_t kHelpColumn = 24;  // where an option's help begins

// The words of a synopsis, each bracketed option one word with its value:
// "NAME", "[--type N]...", "--altfile N:NEWNAME".
std::vector<std::string> SynopsisWords(const std::string& synopsis) {
  std::vector<std::string> words;
  std::string word;
  int depth = 0;
  for (char c : synopsis) {
    // A space splits words only outside brackets. Thus "[--map-names [--map FROM=TO]...]" stays
    // one word, since the depth returns to 0 only at its last ']'.
    if (c == ' ' && depth == 0) {
      if (!word.empty()) words.push_back(word);
      word.clear();
      continue;
    }
    if (c == '[') ++depth;
    if (c == ']') --depth;
    word += c;
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::vector<std::string> TextWords(const std::string& text) {
  std::vector<std::string> words;
  size_t start = 0;
  while ((start = text.find_first_not_of(' ', start)) != std::string::npos) {
    // When no blank follows, find returns npos, and min turns that into the text's end. Runs of
    // blanks give no empty words.
    const size_t end = std::min(text.find(' ', start), text.size());
    words.push_back(text.substr(start, end - start));
    start = end;
  }
  return words;
}

// Writes `line` followed by `words`, a blank between two, starting a new
// line indented by `indent` where the next word would pass kWidth.
void WriteWrapped(std::string line, const std::vector<std::string>& words, size_t indent,
                  std::ostream& out) {
  bool bare = true;  // no word on the line yet
  for (const std::string& word : words) {
    // A line breaks only before a later word, so the first word always lands even when it passes
    // kWidth. No blank is added after the padding of an option label.
    if (!bare && line.size() + 1 + word.size() > kWidth) {
      out << line << "\n";
      line.assign(indent, ' ');
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
    line += word;
    bare = false;
  }
  out << line << "\n";
}

}  // namespace

void WriteToolHelp(const std::vector<const Command*>& commands, std::ostream& out) {
  out << "usage: nskfile COMMAND [ARGUMENTS]\n"
         "Makes and inspects the files of the emulated Guardian node.\n"
         "\n";
  size_t width = 0;
  for (const Command* command : commands) {
    width = std::max(width, std::string(command->name).size());
  }
  for (const Command* command : commands) {
    const std::string name = command->name;
    // Summaries line up two columns past the longest name. If the longest name has 7 characters,
    // every summary starts at column 11.
    out << "  " << name << std::string(width + 2 - name.size(), ' ') << command->summary << "\n";
  }
  out << "\n"
         "nskfile COMMAND --help (or nskfile help COMMAND) gives its usage and options;\n"
         "nskfile --version prints the version. A TEMPLATE selects the files that\n"
         "keymend's template selects: wild cards * ? - + ' ~ and brace groups\n"
         "(man keymend, TEMPLATES). The node directory is $NSK_ROOT, else\n"
         "$XDG_DATA_HOME/nsk, else ~/.local/share/nsk. Names are not case-sensitive;\n"
         "partial names are completed from the node's defaults or NSK_DEFAULTS.\n"
         "man nskfile and man keymend have the details.\n";
}

void WriteCommandHelp(const Command& command, std::ostream& out) {
  const std::string name = command.name;
  // The indent is the width of "usage: nskfile " (15) plus the name plus one blank, so continued
  // synopsis words sit under the first word. For create this is 22.
  const size_t indent = std::string("usage: nskfile ").size() + name.size() + 1;
  bool first = true;
  for (const char* synopsis : command.synopses) {
    WriteWrapped((first ? "usage: nskfile " : "       nskfile ") + name, SynopsisWords(synopsis),
                 indent, out);
    first = false;
  }
  out << command.details;
  for (const Option& option : command.options) {
    std::string label = std::string("  --") + option.name;
    if (option.value != nullptr) label += std::string(" ") + option.value;
    // A label too wide to leave two blanks before column 24 gets its own line. For example, "
    // --altkey SPEC:LEN:OFFSET:FILENO" is 33 wide, and its help then starts on the next line at
    // column 24.
    if (label.size() + 2 > kHelpColumn) {
      out << label << "\n";
      label.clear();
    }
    label.resize(kHelpColumn, ' ');
    WriteWrapped(label, TextWords(option.help), kHelpColumn, out);
  }
}

std::string WordsUsage(const Command& command) {
  std::string usage;
  for (const char* synopsis : command.synopses) {
    std::string words;
    for (const std::string& word : SynopsisWords(synopsis)) {
      // Only the leading positional words are kept, and synopses without any are skipped. For info
      // this gives "info TEMPLATE or info NAME". When every synopsis is skipped, the bare name is
      // used.
      if (word[0] == '-' || word.compare(0, 2, "[-") == 0) break;
      words += " " + word;
    }
    if (words.empty()) continue;
    usage += (usage.empty() ? "" : " or ") + std::string(command.name) + words;
  }
  return usage.empty() ? command.name : usage;
}

}  // namespace nskfile
