// The node's catalog: one SQLite database that holds the node's settings,
// its disk volumes, every file with its label, and the records of
// entry-sequenced files. docs/CATALOG.md gives the schema and why it is so.
//
// Where the node lives: NodeDirectory() (nsk/store/node_settings.h). It holds
// catalog.db (and SQLite's -wal and -shm files beside it while a connection
// is open). The database is opened with a WAL journal, synchronous=FULL,
// foreign keys on and a busy timeout; a file created by the catalog is
// readable and writable by its owner only. A catalog this process may not
// write is opened read-only (read_only()).
//
// Names given to the catalog are full file names in external form:
// "$VOL.SUBVOL.FILEID", optionally with the local node in front
// ("\NODE.$VOL.SUBVOL.FILEID"). Case is ignored; the catalog stores and
// hands back upper case, without the node part. Completing partial names is
// the caller's job (nsk::NameRules::Resolve with Defaults()).
//
// Every method returns an Error: code 0 for success, else a Guardian error
// number with a message for people. "Not found" (11) is kept apart from
// failures of the store itself (40, 43, 45, 59, 122, ...). Out-parameters
// are written only on success unless a method says otherwise.
//
// A Catalog is one connection; it is not safe to use from two threads at
// once. Any number of processes may open the same node: SQLite's locks keep
// them apart, and a writer that waits longer than the busy timeout fails
// with 40.
//
// How current a read is: every page NextFiles reads begins a snapshot of
// the node (one read transaction), and the reads that follow it share that
// snapshot until this catalog writes, or the snapshot is older than
// ReadSnapshot::kMaxAge, 50 ms (nsk/store/read_snapshot.h); GetFile, GetFileType
// and GetAltList of a name on that page are answered from the page's own
// rows within the same bound (nsk/store/recent_files.h). So a read that follows
// a page may miss what another process wrote less than 50 ms before it,
// never more; a read with no page before it, or after the bound, reads the
// current state. Referrers reads the current state unless asked as of the
// page, and then keeps the same bound. This catalog's own writes are always seen, and every
// write runs in its own transaction on the current state: what it decides
// (the check of ReplaceAltList) is never decided on an old snapshot.
#ifndef KEYMEND_NSK_STORE_CATALOG_H_
#define KEYMEND_NSK_STORE_CATALOG_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nsk/store/host_errors.h"
#include "nsk/format/names.h"
#include "nsk/store/node_settings.h"

namespace nsk {

// A file and its label as stored.
struct FileEntry {
  std::string name;  // "$VOL.SUBVOL.FILEID", upper case
  // 0 unstructured, 1 relative, 2 entry-sequenced, 3 key-sequenced
  int16_t file_type = sys::file_type::kKeySequenced;
  int16_t file_code = 0;
  std::string owner = "SUPER.SUPER";  // GROUP.USER
  std::string security = "AAAA";      // read, write, execute, purge: each A, G, O or -
  std::string altlist;                // items 100 to 104 exactly as stored (words little-endian)
};

// The three parts of a file name, upper case, as the catalog orders them:
// by volume, then subvolume, then file id.
struct FileKey {
  std::string volume;  // with its "$"
  std::string subvolume;
  std::string file;

  std::string Name() const {
    std::string name;
    name.reserve(volume.size() + subvolume.size() + file.size() + 2);
    return name.append(volume).append(1, '.').append(subvolume).append(1, '.').append(file);
  }
};

// Where `a` stands against `b` in catalog order: below 0, 0 or above 0.
// Each part is compared once (a tuple's < compares a part twice when it
// is equal).
inline int CompareKeys(const FileKey& a, const FileKey& b) {
  if (int c = a.volume.compare(b.volume)) return c;
  if (int c = a.subvolume.compare(b.subvolume)) return c;
  return a.file.compare(b.file);
}

// A file-level search pattern: one pattern per part, upper case. In a part,
// "*", "-" and "+" stand for any run of characters (up to the 8 a part can
// hold) and "?", "'" and "~" for any one character; every other character
// stands for itself. The finer meaning of "-", "+", "'" and "~" (letters or
// digits only) is left to the caller's own filter.
struct FilePattern {
  std::string volume = "*";
  std::string subvolume = "*";
  std::string file = "*";
};

// How a process that changed labels ended, as it records it (EndRun).
enum class RunEnd {
  kFinished,    // it went to its end (whatever its exit status)
  kBreak,       // it stopped after a BREAK
  kAbend,       // it ended by ABEND
  kWriteError,  // it went to its end, but a write of it failed in the store
};

// What the journal knows of a run.
enum class RunState {
  kRunning,   // no end recorded, and its process runs
  kFinished,  // its end, as recorded (RunEnd)
  kBreak,
  kAbend,
  kWriteError,
  kInterrupted,  // no end recorded, and its process is gone: killed, or crashed
  kUnknown,      // recorded by a catalog of version 2, which kept no end
};

// "running", "finished", "break", "abend", "write-error", "interrupted",
// "unknown": as history shows them.
const char* RunStateName(RunState state);

// One run of the journal: the label changes of one process.
struct JournalRun {
  int64_t id = 0;
  // UTC when the run began, "2026-12-11T19:20:05Z": when its process opened
  // the catalog (a run of version 2: its first change).
  std::string started;
  std::string user;          // the Guardian user, GROUP.USER
  std::string program;       // "keymend", "nskfile", ...
  std::string command_line;  // as given, without the program; "" when not recorded
  int64_t pid = 0;           // its process; 0 when not recorded
  RunState state = RunState::kUnknown;
  std::string ended;        // UTC of its recorded end; "" when none is
  int exit_status = -1;     // with its recorded end; -1 without one
  int64_t undoes = 0;       // for an undo, the run it undoes; else 0
  int64_t files = 0;        // entries recorded
  std::string last_change;  // UTC of its last entry

  // Over: nothing will be added to it.
  bool over() const { return state != RunState::kRunning; }
};

// What an entry records.
enum class ChangeKind {
  kLabel,   // a label changed: before and after are labels
  kCreate,  // a file was made with a label: before is empty
  kPurge,   // a file was purged with its label: after is empty
};

// One entry.
struct JournalEntry {
  int64_t run = 0;
  int64_t seq = 0;     // 1, 2, ... in the order of the run's changes
  std::string time;    // UTC, as JournalRun::started
  std::string file;    // "$VOL.SUBVOL.FILEID"
  ChangeKind kind = ChangeKind::kLabel;
  std::string before;  // items 100 to 104 as stored before the change
  std::string after;   // and after it
};

// What ForgetBefore forgot, or would forget.
struct Forgotten {
  std::vector<int64_t> runs;  // their ids, oldest first
  int64_t entries = 0;
  // Runs old enough that were kept all the same: still going, and undone by
  // an undo that is still going.
  std::vector<int64_t> going;
  std::vector<int64_t> being_undone;
};

struct CatalogOptions {
  int busy_timeout_ms = 5000;  // how long a statement waits for another connection's lock
};

class Catalog {
 public:
  // Decides, inside a write's own transaction, whether the write may go on:
  // called with the file as stored, it returns 0 to go on or the error to
  // fail with.
  using FileCheck = std::function<int16_t(const FileEntry&)>;

  ~Catalog();
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  // Opens the existing node in `directory`. Never creates anything: a
  // missing directory or catalog gives 14 with a message naming the path
  // and "nskfile init"; a damaged catalog (not a database, truncated,
  // tables missing) gives 59; a node that is not the runner's alone
  // (another user's files, a symbolic link, writable by group or others:
  // nsk/store/node_owner.h) gives 48 before SQLite opens anything. Stores
  // the catalog in *catalog on success, nullptr on error.
  static Error Open(const std::string& directory, const CatalogOptions& options,
                    std::unique_ptr<Catalog>* catalog);

  // Creates a node in `directory` (made, mode 0700, when it does not exist)
  // with `settings` and the volumes $SYSTEM and $DATA, and opens it. A node
  // that exists already gives 10 and is left alone; illegal settings give
  // 13 (names) or 590 (version words); an existing directory that is not
  // the runner's alone gives 48 (nsk/store/node_owner.h). Stores the
  // catalog in *catalog on success, nullptr on error.
  static Error Create(const std::string& directory, const NodeSettings& settings,
                      const CatalogOptions& options, std::unique_ptr<Catalog>* catalog);

  const std::string& directory() const { return directory_; }
  std::string path() const;  // of catalog.db

  // The settings the node was created with.
  const NodeSettings& settings() const { return settings_; }

  // The node's default volume and subvolume with its node name: what
  // completes partial names when the process has no NSK_DEFAULTS.
  NameDefaults Defaults() const;

  // Applies to statements run from now on. For tests.
  void SetBusyTimeout(int milliseconds);

  // True when this process may not write the catalog file or its directory
  // (mode bits, a read-only mount, an immutable file). Such a catalog is
  // opened read-only: reading works as ever, a version-1 catalog is read
  // as it is (without a journal), and every write (volume add, create,
  // copy, purge, label change, record append, forgetting runs) fails with
  // 48 and CheckWritable's message once the names are found legal.
  bool read_only() const;

  // 0 when the catalog may be written, else that 48 with a message naming
  // the catalog as read-only.
  Error CheckWritable() const;

  // ---- Volumes ------------------------------------------------------------

  // Adds volume `name` ("$" + 1 to 7 letters/digits, first a letter; case
  // ignored). 13 illegal name, 10 when it exists.
  Error AddVolume(const std::string& name);

  // All volumes, upper case, in ascending order.
  Error ListVolumes(std::vector<std::string>* volumes);

  // *exists tells whether volume `name` exists (false for an illegal name).
  Error VolumeExists(const std::string& name, bool* exists);

  // ---- Files --------------------------------------------------------------

  // Creates the file described by `entry` (its name a full file name).
  // 13 illegal name, owner or security string; 590 a file type outside 0
  // to 3; 14 when the volume does not exist; 10 when the file exists.
  Error CreateFile(const FileEntry& entry);

  // Creates the files that `next` describes, all in one transaction: `next`
  // fills *entry and returns true for each file, false when none is left.
  // Each file is checked as CreateFile checks it. All or nothing: on the
  // first error (CreateFile's error for that file, or the store's) no file
  // of the batch is created. For making large nodes quickly.
  Error CreateFiles(const std::function<bool(FileEntry*)>& next);

  // The file `name`, label and all. 13 illegal name, 11 missing.
  Error GetFile(const std::string& name, FileEntry* entry);

  // The file type and file code of `name`: GetFile without the rest, for
  // callers that need nothing else. 13 illegal name, 11 missing (without a
  // message: each caller says what a missing file means to it).
  Error GetFileType(const std::string& name, int16_t* file_type, int16_t* file_code);
  // The same for a name already taken apart, upper case (a search's, or a
  // full name Labels took apart).
  Error GetFileType(const FileKey& key, int16_t* file_type, int16_t* file_code);

  // Whether `name` is, byte for byte, a name the last page of a search
  // has just handed out ("$VOL.SUBVOL.FILEID", upper case): a full file
  // name of this node in the catalog's own form, which resolving would
  // leave as it is. Reads nothing.
  bool IsNameJustFound(std::string_view name) const;

  // Items 100 to 104 of `name` exactly as stored into *altlist, whose
  // storage is reused. 13 illegal name, 11 missing.
  Error GetAltList(const std::string& name, std::string* altlist);

  // Gives a copy its own label inside CopyFile's transaction: called with
  // the source's items 100 to 104 as stored, it replaces them by the
  // copy's, or returns the error that refuses the copy.
  using LabelMap = std::function<Error(std::string* altlist)>;

  // Copies the file `from`, its label and its records, to the new name
  // `to`, in one transaction. The label is copied unchanged (alternate-key
  // names still say what they said) unless `map` is passed. 11 when `from`
  // is missing, 14 when the volume of `to` does not exist, 10 when `to`
  // exists, 13 for an illegal name, or the error of `map`.
  Error CopyFile(const std::string& from, const std::string& to, const LabelMap& map = nullptr);

  // Removes the file `name` and its records, in one transaction: `check`
  // (when passed) runs first, inside it, on the file as stored, and its
  // error refuses the purge. 13 illegal name, 11 missing.
  Error PurgeFile(const std::string& name, const FileCheck& check = nullptr);

  // Up to `limit` names matching `pattern`, in catalog order, each greater
  // than `after` (nullptr: from the start). *keys is replaced; fewer than
  // `limit` keys mean that no more names follow. Each call begins a new
  // snapshot and keeps the files' rows for the lookups that follow (see the
  // top of this file); no lock that holds up a writer stays between calls.
  // REQUIRES: limit > 0.
  Error NextFiles(const FilePattern& pattern, const FileKey* after, int limit,
                  std::vector<FileKey>* keys);

  // Calls `visit` for every file matching `pattern`, in catalog order,
  // while it returns true. `pattern` is a name pattern in external form
  // with the wild cards of FilePattern, completed from Defaults() when
  // partial ("*" is every file of the default subvolume); a node part must
  // be the local node. 13 when the pattern is illegal. Files are read in
  // pages, so the visitor may create and purge files as it goes.
  Error ForEachFile(const std::string& pattern, const std::function<bool(const FileEntry&)>& visit);

  // Ends the snapshot reads share; the next read begins a new one. For a
  // process that stops reading for a while: an open snapshot holds up no
  // writer, but keeps the node's write-ahead log from being checkpointed
  // past it.
  void EndReading();

  // ---- Labels -------------------------------------------------------------

  // Decides, inside one write transaction, whether the alternate-key items
  // of `name` may be replaced: called with the file as stored, it returns 0
  // to go on or the error to fail with.
  using AlterCheck = FileCheck;

  // Replaces items 100 to 104 of `name` by `altlist`, in one transaction
  // that is durable when this returns 0: `check` runs first, inside the
  // transaction, on the file as stored. On any error the stored label is
  // exactly what it was, as this connection sees it; but an error of the
  // COMMIT itself other than a lock (a sync that failed: 190, a full disk:
  // 43) sets outcome_unknown, since the change may be in the write-ahead
  // log, where the next open of the node finds it. 13 illegal name, 11
  // missing, 40 when the catalog stays locked past the busy timeout, the
  // error of `check`, or the error of the store.
  Error ReplaceAltList(const std::string& name, const std::string& altlist,
                       const AlterCheck& check);

  // The head files whose labels name `name` as an alternate-key file, in
  // catalog order ("$VOL.SUBVOL.FILEID"), each once. `name` is compared as
  // AltFileIdentity (nsk/format/alt_key_list.h) compares: case ignored, the
  // local node's part or none alike; a name of another node keeps its node
  // part ("\\REMOTE.$DATA.SALES.ALT"). The file `name` need not exist. A
  // damaged label names nothing. Exact: answered out of the index that
  // every label write keeps in its own transaction (nsk/store/referrers.h);
  // a catalog from before that index, which this process may only read,
  // has every label read instead. `name` is not checked: one that is no
  // legal file name is looked up as it is: a label stored byte for byte
  // may record one. With `limit`, only the first `limit` files made that
  // name it (still in catalog order): what a caller that shows a few asks,
  // at a cost that does not grow with how many name the file.
  //
  // `as_of` says how current: kNow ends a page's snapshot first, so the
  // answer never misses what another process committed before the call;
  // kPage reads as GetFile reads after a page (see the top of this file):
  // at most ReadSnapshot::kMaxAge old, and no read transaction of its own
  // for a caller that asks once per name of a search.
  enum class AsOf { kNow, kPage };
  Error Referrers(const std::string& name, std::vector<std::string>* heads,
                  size_t limit = SIZE_MAX, AsOf as_of = AsOf::kNow);

  // ---- The journal --------------------------------------------------------
  //
  // Every ReplaceAltList that changes a label records a JournalEntry in the
  // same transaction, under this process's run: one id per Catalog, taken
  // by its first change that commits. So does every file made with a label
  // (CreateFile, CreateFiles, CopyFile) and every file purged with one
  // (PurgeFile); a file whose label names no alternate key and no file
  // comes and goes without one. A refused or failed write records nothing. The run records
  // when this catalog was opened, its writer (SetJournalWriter), its
  // process, and how it ended (EndRun); a run whose process is gone without
  // an end is interrupted. Nothing but ForgetBefore removes entries.

  // The user, program and command line the run of this catalog is recorded
  // with (until set: SUPER.SUPER, "nsk" and none). `command_line` is what
  // the program was given, without its own name: keymend's parameter
  // string after its /OUT, nskfile's words.
  void SetJournalWriter(const std::string& user, const std::string& program,
                        const std::string& command_line);

  // This process undoes run `run`: its run records so, and its first
  // change fails with 12 (its message naming the other undo) while another
  // undo of `run` is still going, so that two undos of one run never run
  // at once.
  void SetUndoing(int64_t run);

  // 0 when no undo of run `run` is still going but this catalog's own;
  // else 12, its message naming that undo and its process.
  Error CheckNoOtherUndo(int64_t run);

  // This catalog's run, 0 while it has changed no label.
  int64_t run() const;

  // Records how this catalog's run ended, with the exit status of its
  // process; a run's first end is kept. Without a run, nothing.
  Error EndRun(RunEnd how, int exit_status);

  // True once a write of this catalog that the journal records failed in
  // the store itself (an I/O error, a full disk, a lock held too long), as
  // opposed to one refused: its run ends with RunEnd::kWriteError.
  bool write_failed() const;

  // The runs with their counts of changes, oldest first.
  Error ListRuns(std::vector<JournalRun>* runs);

  // Run `id`; 11 when the journal has no such run.
  Error GetRun(int64_t id, JournalRun* run);

  // The changes of run `id` in the order they were made; 11 when the
  // journal has no such run.
  Error ReadRun(int64_t id, std::vector<JournalEntry>* entries);

  // Forgets every run whose last change is older than `time` (a journal
  // time, or a prefix of one such as "2026-12-01"), all its entries with
  // it, in one transaction; with `listonly`, only says which. A run that is
  // still going, or that an undo still going undoes, is kept. *forgotten
  // receives what was (or would be) forgotten, and what was kept.
  Error ForgetBefore(const std::string& time, bool listonly, Forgotten* forgotten);

  // ---- Records of entry-sequenced files -------------------------------------

  // Appends one record to file `name`. 11 missing; 2 when the file is not
  // entry-sequenced.
  Error AppendRecord(const std::string& name, const std::string& record);

  // Calls `visit` with every record of file `name`, oldest first, while it
  // returns true. 11 missing; 2 when the file is not entry-sequenced.
  Error ReadRecords(const std::string& name, const std::function<bool(const std::string&)>& visit);

 private:
  struct Rep;
  explicit Catalog(std::unique_ptr<Rep> rep);

  std::unique_ptr<Rep> rep_;
  std::string directory_;
  NodeSettings settings_;
};

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_CATALOG_H_
