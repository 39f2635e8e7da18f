// The command-line arguments of one nskfile command, read by hand against a
// short list of the options it knows.
//
//   --name value, --name=value   an option with a value
//   --name                       a flag
//   --                           every later word is a positional argument
//   anything else                a positional argument, in order
//
// A value is the next word whatever it looks like, so "--secure -AAA" works.
#ifndef KEYMEND_TOOLS_ARGUMENTS_H_
#define KEYMEND_TOOLS_ARGUMENTS_H_

#include <map>
#include <string>
#include <vector>

namespace nskfile {

// One option of a command, as the parser reads it and as help shows it.
struct Option {
  const char* name;   // without the leading "--"
  const char* value;  // what the value is, as help shows it ("N", "NAME"); nullptr: a flag
  const char* help;   // what it does, a phrase or two; help wraps it
  bool repeatable = false;
  bool required = false;  // the command does not run without it
};

struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>> values;  // by option name, in order

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  // The value of a single-valued option, `fallback` when absent.
  std::string Value(const std::string& name, const std::string& fallback = "") const;
  // Every value of a repeatable option, in order.
  std::vector<std::string> All(const std::string& name) const;
};

// Reads `words` against `options`. Returns "" and fills *args, or one line
// that names the word at fault (unknown option, missing value, an option
// given twice that may be given once). Required options are the caller's
// to check.
std::string ParseArguments(const std::vector<std::string>& words,
                           const std::vector<Option>& options, Arguments* args);

}  // namespace nskfile

#endif  // KEYMEND_TOOLS_ARGUMENTS_H_
