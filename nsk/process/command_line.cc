/*
 * Parses argv into an optional /OUT file name and a parameter string joined with single blanks,
 * and rebuilds that text for the journal. It also inspects the first parameter word for a launcher
 * option or a "-?" help request. ParseDefaultsOverride reads a $VOL.SUB value into the name
 * defaults. Each parser returns an error line or "", and writes its output only on success.
 */
#include "nsk/process/command_line.h"

#include <string_view>
#include <vector>

#include "nsk/format/names.h"
#include "nsk/format/startup_message.h"

namespace nsk {
namespace {

// The option name must end the word or be followed by a blank or tab, so "/OUTPUT" is not taken as
// /OUT.
bool StartsWithOutOption(std::string_view word) {
  if (word.size() < 4 || !SameIgnoringCase(word.substr(0, 4), "/OUT")) return false;
  return word.size() == 4 || word[4] == ' ' || word[4] == '\t';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string ParseCommandLine(int argc, const char* const* argv, CommandLine* line) {
  std::vector<std::string_view> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);

  CommandLine parsed;
  bool first_word = true;
  size_t next = 0;
  if (!words.empty() && StartsWithOutOption(words[0])) {
    // Gather words until one holds the closing slash of the options list.
    std::string options(words[0].substr(1));
    // options has lost its leading slash, so the next '/' found closes the list; words are added
    // until one holds it.
    next = 1;
    while (options.find('/') == std::string::npos && next < words.size()) {
      options += ' ';
      options += words[next++];
    }
    const size_t slash = options.find('/');
    if (slash == std::string::npos) {
      return "the run options \"/OUT name/\" lack their closing \"/\"";
    }
    // substr(3) skips "OUT". For "/OUT rep/x" the slash is at 7, the name is "rep", and "x"
    // becomes the first parameter word.
    const std::string_view name = Trim(std::string_view(options).substr(3, slash - 3));
    if (name.empty()) return "the run option /OUT needs a file name: /OUT name/";
    if (name.find_first_of(" \t,") != std::string_view::npos) {
      return "the run options hold more than \"/OUT name/\": \"" + std::string(name) + "\"";
    }
    parsed.out_file = std::string(name);
    const std::string_view rest = Trim(std::string_view(options).substr(slash + 1));
    if (!rest.empty()) {
      parsed.parameters = std::string(rest);
      first_word = false;
    }
  } else if (!words.empty() && !words[0].empty() && words[0][0] == '/') {
    return "unknown run options \"" + std::string(words[0]) +
           "\": the only run option is /OUT name/";
  }
  for (; next < words.size(); ++next) {
    // first_word is false when text after the closing slash already began the parameters, so the
    // next word gets a separating blank.
    if (!first_word) parsed.parameters += ' ';
    parsed.parameters += words[next];
    first_word = false;
  }
  if (parsed.parameters.size() > static_cast<size_t>(kMaxParameterBytes)) {
    return "the parameter string is " + std::to_string(parsed.parameters.size()) +
           " bytes long, more than the " + std::to_string(kMaxParameterBytes) +
           " a process can be given";
  }
  *line = std::move(parsed);
  return "";
}

std::string CommandLineText(const CommandLine& line) {
  // For example, out_file "rep" with parameters "x" gives "/OUT rep/ x".
  if (line.out_file.empty()) return line.parameters;
  const std::string out = "/OUT " + line.out_file + "/";
  return line.parameters.empty() ? out : out + " " + line.parameters;
}

namespace {

// Where the first word of the parameters begins: after the blanks.
size_t FirstWordStart(const std::string& parameters) {
  // Empty or all-blank parameters give size(), so the views built from it are empty.
  const size_t start = parameters.find_first_not_of(" \t");
  return start == std::string::npos ? parameters.size() : start;
}

}  // namespace

std::string_view LauncherOption(const CommandLine& line) {
  const std::string_view rest =
      std::string_view(line.parameters).substr(FirstWordStart(line.parameters));
  if (rest.substr(0, 2) != "--") return {};
  // When the option is the only word, find_first_of returns npos and the whole rest is taken.
  return rest.substr(0, rest.find_first_of(" \t"));
}

bool AskForHelpAs(std::string_view help_request, CommandLine* line) {
  if (help_request.empty()) return false;
  const size_t start = FirstWordStart(line->parameters);
  const std::string_view rest = std::string_view(line->parameters).substr(start);
  if (rest.substr(0, 2) != "-?") return false;
  // The program's parser ends a token at a blank or a comma.
  if (rest.size() > 2 && rest[2] != ' ' && rest[2] != '\t' && rest[2] != ',') return false;
  // Everything after the two characters is kept, so "-?,x" with request "HELP" becomes "HELP,x".
  line->parameters.replace(start, 2, help_request);
  return true;
}

std::string ParseDefaultsOverride(const char* value, NameDefaults* defaults) {
  if (value == nullptr || *value == '\0') return "";
  const std::vector<std::string_view> parts = SplitAt(value, '.');
  if (parts.size() != 2 || !IsVolumeName(parts[0]) || !IsNamePart(parts[1])) {
    return "NSK_DEFAULTS=\"" + std::string(value) +
           "\" is not a volume and subvolume such as $DATA.USER";
  }
  // Both fields are written only after the check, so a bad value leaves *defaults unchanged.
  defaults->volume = UpperCase(parts[0]);
  defaults->subvolume = UpperCase(parts[1]);
  return "";
}

}  // namespace nsk
