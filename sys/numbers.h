// The numbers Guardian gives a meaning to, each named once: file-system
// error numbers, completion codes, device and file types, label item codes
// and processor attribute codes. The program, the platform behind the seam,
// the nskfile tool and the tests all name them from here; nothing else
// defines a Guardian number.
//
// Error numbers below kFirstFailure are warnings: the operation was done,
// and a caller may go on with what it returned. From kFirstFailure on the
// operation failed.
#ifndef KEYMEND_SYS_NUMBERS_H_
#define KEYMEND_SYS_NUMBERS_H_

#include <cstdint>

namespace sys {

// File-system error numbers.
namespace err {
constexpr int16_t kNone = 0;
constexpr int16_t kEndOfFile = 1;         // also: no names remain in a search
constexpr int16_t kNotAllowedOnType = 2;  // e.g. records appended to a key-sequenced file;
                                          // an attribute code that is not known
constexpr int16_t kAlreadyExists = 10;
constexpr int16_t kNotFound = 11;
constexpr int16_t kFileInUse = 12;  // e.g. a run that another process is undoing
constexpr int16_t kIllegalName = 13;
constexpr int16_t kNoSuchDevice = 14;  // volume (or node) does not exist
constexpr int16_t kFileNotOpen = 16;
constexpr int16_t kNoSuchSystem = 18;  // a node number that names no node
constexpr int16_t kIllegalCount = 21;
constexpr int16_t kBounds = 22;  // parameter or buffer out of bounds
constexpr int16_t kMissingParameter = 29;
constexpr int16_t kNoBufferSpace = 31;   // host out of memory
constexpr int16_t kNoControlBlock = 34;  // e.g. too many open searches
constexpr int16_t kTimedOut = 40;        // store stayed locked past the busy timeout
constexpr int16_t kNoDiskSpace = 43;     // unable to obtain disk space for a file extent
constexpr int16_t kFileFull = 45;        // the file has reached its own maximum size
constexpr int16_t kSecurity = 48;
constexpr int16_t kFileSystemInternal = 53;
constexpr int16_t kFileBad = 59;     // catalog or label damaged
constexpr int16_t kDeviceDown = 66;  // node directory or catalog unreachable
constexpr int16_t kLocked = 73;      // record held by another process; also a label
                                     // changed by another process since it was read
constexpr int16_t kBreakOnly = 110;  // only BREAK access is permitted
constexpr int16_t kBreak = 111;      // operation aborted by BREAK
constexpr int16_t kDiskIo = 190;     // host disk I/O error ("device error")
constexpr int16_t kPathDown = 201;   // broken pipe, the reader went away
constexpr int16_t kBufferTooSmall = 563;
constexpr int16_t kBadParameterValue = 590;  // e.g. a search id that names no search
}  // namespace err

// The first error number that is a failure; the numbers below it warn.
constexpr int16_t kFirstFailure = 10;

// The room the program gives a file name in external form, in bytes: every
// name buffer it hands to the name procedures and the search, and every name
// it keeps. The longest name there is, a network name with every part full
// ("\NODE.$VOLUME.SUBVOL.FILEID", 7 and 7 and 8 and 8), takes 35.
constexpr int16_t kFileNameBytes = 36;

// The levels of a file name, as FILENAME_DECOMPOSE_ and FILENAME_EDIT_
// number them.
namespace name_level {
constexpr int16_t kNode = -1;
constexpr int16_t kVolume = 0;     // the destination: a volume or a device
constexpr int16_t kSubvolume = 1;  // the first qualifier: a subvolume or a # qualifier
constexpr int16_t kFile = 2;
}  // namespace name_level

// Bits of the options words of the name procedures, as values (the
// reference numbers the bits from the left: bit 15 is the value 1).
namespace name_options {
// FILENAME_DECOMPOSE_
constexpr int16_t kIncludeSuffix = 1;  // <15>
constexpr int16_t kIncludePrefix = 2;  // <14>
constexpr int16_t kNoDefaults = 4;     // <13>
// FILENAME_EDIT_
constexpr int16_t kRemoveSuffix = 1;  // <15>
constexpr int16_t kRemovePrefix = 2;  // <14>
// FILENAME_RESOLVE_
constexpr int16_t kUpperCase = 1;                  // <15>
constexpr int16_t kSinglePartIsSubvolume = 2;      // <14>
constexpr int16_t kResolveLdev = 4;                // <13>
constexpr int16_t kDefineOptions = 0xF8;           // <8:12>: DEFINE names and search lists
constexpr int16_t kValidate = 256;                 // <7>
constexpr int16_t kVolumeFileGetsSubvolume = 512;  // <6>
}  // namespace name_options

// Completion codes of PROCESS_STOP_, STOP and ABEND.
constexpr int16_t kCompletionNormal = 0;
constexpr int16_t kCompletionWarning = 1;
constexpr int16_t kCompletionFatal = 2;
constexpr int16_t kCompletionAbend = 5;

// Access modes of FILE_OPEN_ (absent: read-write).
constexpr int16_t kAccessReadWrite = 0;
constexpr int16_t kAccessReadOnly = 1;
constexpr int16_t kAccessWriteOnly = 2;

// Device type of disk files.
constexpr int16_t kDeviceTypeDisk = 3;

// File types, the fourth word of FILE_GETINFOBYNAME_'s type information.
namespace file_type {
constexpr int16_t kUnstructured = 0;
constexpr int16_t kRelative = 1;
constexpr int16_t kEntrySequenced = 2;
constexpr int16_t kKeySequenced = 3;
}  // namespace file_type

// Label items of the alternate-key information (their layout: the
// alternate-key list of the platform, nsk/format/alt_key_list.h).
constexpr int16_t kItemAltKeyCount = 100;
constexpr int16_t kItemAltKeyDescriptors = 101;
constexpr int16_t kItemAltFileCount = 102;
constexpr int16_t kItemAltFileNameLengths = 103;
constexpr int16_t kItemAltFileNames = 104;

// The most alternate-key files a label may name (item 102); key-file numbers
// (the fourth word of a key descriptor) go from 0 to one below it. A label
// write that asks for more is refused with 21 (err::kIllegalCount).
constexpr int16_t kMaxAltKeyFilesInLabel = 100;

// Attribute codes of PROCESSOR_GETINFOLIST_ that the program uses.
constexpr int16_t kAttributeOsVersion = 3;
constexpr int16_t kAttributeOsUpdate = 60;

}  // namespace sys

#endif  // KEYMEND_SYS_NUMBERS_H_
