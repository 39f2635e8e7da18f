// Guardian file-name rules: the name procedures of the platform, as pure
// functions of the process's defaults, and the small checks of single parts
// that the launcher, the startup message and the nskfile tool use. Used by
// the real platform and by the recording fake of the tests, so both
// complete names the same way.
//
// External form: [\node.]$volume.subvol.fileid
//   node     \ + 1 to 7 letters or digits, the first a letter
//   volume   $ + 1 to 7 letters or digits, the first a letter
//   subvol   1 to 8 letters or digits, the first a letter
//   fileid   1 to 8 letters or digits, the first a letter
// Device names put a # qualifier (# + 1 to 7 letters or digits, the first a
// letter) where the subvolume stands: $TERM.#HOME. Case is ignored; names
// come back in upper case. A whole name is at most 35 bytes.
//
// In wild-card mode (the name procedures and the search)
// the characters * ? - + ' ~ may stand in any part and are left in place.
//
// Error numbers: 13 illegal name or illegal defaults; 563 the result does
// not fit the caller's buffer; 590 a parameter value is out of range; 29 a
// required pointer is missing. On error no output is written.
//
// Where a name has fewer parts than a full one, the parts are placed like
// this: a part that begins with \ is the node, one that begins with $ the
// volume; after a volume, the next part is the subvolume (or the #
// qualifier, which must then be the last part) and the one after that the
// file id; without a volume, plain parts are placed from the right, so "F"
// is a file id and "S.F" a subvolume and a file id. A node must be followed
// by a volume or by nothing.
//
// In wild-card mode a part may begin with a wild card instead of a letter,
// and "*", "-" and "+" (which stand for runs) do not count towards the
// part's length; every other character does.
#ifndef KEYMEND_NSK_FORMAT_NAMES_H_
#define KEYMEND_NSK_FORMAT_NAMES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nsk {

// The defaults that complete a process's partial names.
struct NameDefaults {
  std::string node = "\\NODE";   // with its backslash
  std::string volume = "$DATA";  // with its dollar sign
  std::string subvolume = "USER";
};

// The parts of a name, upper case, each with its leading \, $ or #; empty
// when the name has no such part. `subvolume` holds a # qualifier.
struct NameParts {
  std::string node;
  std::string volume;
  std::string subvolume;
  std::string file;

  // The parts present, joined by dots.
  std::string Join() const;
};

enum class NameMode {
  kExact,  // letters and digits only
  kWild,   // wild cards * ? - + ' ~ allowed in every part
};

// Splits `text` (`length` bytes) into its parts, placed as described above.
// Returns 0, or 13 for an illegal name (parts left unchanged). `text` must
// not lie in *parts.
int16_t SplitName(const char* text, int16_t length, NameMode mode, NameParts* parts);

// The parts of a full file name, as views of the text they came from, in
// the case it was written in.
struct FullNameView {
  std::string_view node;  // with its backslash; empty when the name has none
  std::string_view volume;
  std::string_view subvolume;
  std::string_view file;
};

// The quick path for the names that every call of a search's caller
// passes: `text` is a full file name "[\node.]$vol.subvol.fileid" whose
// parts are all letters and digits (no wild card, no # qualifier). Fills
// *parts and returns true; returns false for any other text, legal or not,
// which SplitName then decides. What it accepts, SplitName splits into the
// same parts.
bool ViewFullFileName(std::string_view text, FullNameView* parts);

// `s` in upper case into *out, whose storage is reused.
void AssignUpperCase(std::string_view s, std::string* out);

// True when `text` is one legal part: `prefix` is '\\', '$' or '#' for a
// node, volume or qualifier (which then has 1 to 7 further characters), 0
// for a subvolume or file id (1 to 8 characters).
bool IsLegalPart(std::string_view text, char prefix, NameMode mode);

// True for the wild-card characters * ? - + ' ~.
bool IsWildCard(char c);

// Shorthands of IsLegalPart in exact mode, for one part on its own.
bool IsNodeName(std::string_view s);    // \ + 1 to 7 letters or digits
bool IsVolumeName(std::string_view s);  // $ + 1 to 7 letters or digits
bool IsQualifier(std::string_view s);   // # + 1 to 7 letters or digits
bool IsNamePart(std::string_view s);    // 1 to 8 letters or digits (subvolume, file id)

// `s` with its ASCII letters in upper case.
std::string UpperCase(std::string_view s);

// True when `a` and `b` are equal ignoring the case of ASCII letters.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// `s` split at every `separator`; "a..b" gives an empty middle piece, "" one
// empty piece.
std::vector<std::string_view> SplitAt(std::string_view s, char separator);

// The 12 words of a name in the older internal form (24 bytes in memory
// order) as text into *out, by the rules of NameRules::OldFileNameToFileName
// below; false when they name nothing legal (old_file_name.cc).
bool OldFileNameText(const int16_t* oldfilename, std::string* out);

class NameRules {
 public:
  explicit NameRules(NameDefaults defaults);
  const NameDefaults& defaults() const { return defaults_; }

  // The procedures of the same names in sys/guardian.h, with the same
  // parameters and results. On error nothing is written to the outputs.

  // Reads the 12 words as 24 bytes in memory order: volume, subvolume (or
  // # qualifier), file id, each blank-padded to 8. The volume and the
  // second field must be legal (13 otherwise; a blank second field is
  // allowed only with a blank third); the third field is added when it is a
  // legal file id and dropped otherwise, so "$TERM   #HOME   " + 8 blanks
  // gives "$TERM.#HOME" and "$DATA   USER    $TERM   " gives "$DATA.USER".
  int16_t OldFileNameToFileName(const int16_t* oldfilename, char* filename, int16_t maxlen,
                                int16_t* filename_length) const;

  // The piece of `filename` at `level` (-1 node, 0 volume, 1 subvolume,
  // 2 file id; 590 otherwise): alone, with what lies before it (options 2,
  // include prefix), after it (1, include suffix) or both (3). A partial
  // name is completed from the process's defaults first ("f" is
  // $VOL.SUB.F), unless options 4 (no defaults) is set. A part the name
  // lacks even then gives an empty piece; a missing node gives what the
  // options add to it. `subpart` (only at level 0 without prefix or
  // suffix) 4 is the volume name, 1 to 3 an empty piece. Other option bits,
  // or a subpart elsewhere, give 590. Wild cards are accepted. `piece` may
  // be `filename`.
  int16_t Decompose(const char* filename, int16_t length, char* piece, int16_t maxlen,
                    int16_t* piece_length, int16_t level, std::optional<int16_t> options,
                    std::optional<int16_t> subpart) const;

  // Replaces the part of the name in `filename` (*filename_length bytes,
  // room for `maxlen`) at `level` by `piece`, together with what lies
  // before it (options 2, remove prefix) and after it (1, remove suffix); an
  // empty piece deletes that section. The level must be one the name has
  // or implies through the defaults, or the one after its last part. The
  // piece's parts stand where their \ or $ puts them; plain parts on their
  // own start at `level` when the suffix is removed and end at it
  // otherwise ("SALES" at level 1 is a subvolume); # is a qualifier at
  // level 1. Parts of the piece outside the section give 13.
  //
  // The name keeps its parts outside the section; what the piece leaves
  // out inside it is implied by the process's defaults (never the node).
  // The result is written from its first explicit part to its last, with
  // implied parts filling the gaps, so "f" with "$x" at level 0 is
  // $X.SUB.F; a non-empty piece starts the result no later than the name
  // started, so with level 1 and options 2, "$DATA2" gives
  // "$DATA2.<subvol>.<file id>" and "SALES" "<vol>.SALES.<file id>"; a
  // lone subvolume is written with its volume. Names and pieces may be
  // patterns. A result that is no name gives 13; name and length are then
  // unchanged. Other option bits, a level outside -1 to 2, or
  // *filename_length outside 0 to maxlen give 590; `subpart` 4 at level
  // 0 without options is level 0, 1 to 3 give 13 (a volume has no
  // processor, PIN or sequence number), any other 590.
  int16_t Edit(char* filename, int16_t maxlen, int16_t* filename_length, const char* piece,
               int16_t piece_length, int16_t level, std::optional<int16_t> options,
               std::optional<int16_t> subpart) const;

  // Completes `partialname` from the left: a name without volume gets the
  // volume, and without subvolume the subvolume, of `defaults` (when passed
  // with a length above 0) and else of the process; it gets the node of
  // `defaults` when it has none and `defaults` has one, and never the
  // process's node. `defaults` must be one of \n, \n.$v, \n.$v.s, $v or
  // $v.s (13 otherwise). Wild cards stay in place. Options: 2 takes a
  // single part for a subvolume ("f" is $VOL.F); 512 (without 2) takes
  // "$vol.x" for a file in the default subvolume; 256 (without 2) refuses a
  // result that names a subvolume with 14. Upper case (1) is always done;
  // LDEVs (4), DEFINEs and search lists (8 to 128) do not exist here and
  // change nothing; other bits give 590. `fullname` may be `partialname`.
  // `override_name` and `search` are ignored.
  int16_t Resolve(const char* partialname, int16_t length, char* fullname, int16_t maxlen,
                  int16_t* fullname_length, std::optional<int16_t> options,
                  const char* override_name, std::optional<int16_t> override_length,
                  const char* search, std::optional<int16_t> search_length, const char* defaults,
                  std::optional<int16_t> defaults_length) const;

 private:
  NameDefaults defaults_;
  NameParts process_;  // defaults_ as parts, upper case, for completing names
  // Resolve's last completed name and what it was asked with. Makes a
  // NameRules unsafe to share between threads (none does).
  struct Resolved {
    bool valid = false;
    int16_t options = 0;
    std::string input;
    std::string defaults;
    std::string output;
  };
  mutable Resolved last_resolved_;
  // Edit's last piece and where its parts went: a run of edits passes one
  // piece again and again. Unsafe between threads, as above.
  struct Placed {
    bool valid = false;
    bool legal = false;
    int level = 0;
    bool from_level = false;
    std::string piece;
    NameParts parts;  // upper case; only when legal
  };
  mutable Placed last_placed_;
};

}  // namespace nsk

#endif  // KEYMEND_NSK_FORMAT_NAMES_H_
