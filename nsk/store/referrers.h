// Who names a file: the index behind Catalog::Referrers, so that the head
// files whose labels name a file are found without reading every label.
//
// It lives in one table of the catalog (version 4, catalog_schema.h):
//
//   altrefs  one row per file id and head file whose label names a file
//            of that file id:
//              fileid  what follows the last dot of what a recorded name
//                      stands for, AltFileIdentity (nsk/format/alt_key_list.h)
//                      against the node's own name; a name without a dot
//                      as a whole
//              head    the head file's files.id
//            keyed by (fileid, head) without a rowid, and nothing else.
//
// The index narrows, the labels decide. A lookup takes the rows of the
// name's file id, reads each candidate's label and keeps the heads whose
// labels name the file itself; so the answer is the labels' own, and its
// cost grows with the number of head files that name that file id
// anywhere, a few on a real node. What KEYMEND and a restore's mapping do
// to a name is keep its file id and move it to another place: such a
// label write leaves every row as it is, and costs nothing here. A write
// that changes the file ids a label names removes and adds rows by their
// whole key; a purge removes the rows of the label it purges (no foreign
// key, whose check on every purge would read the whole table). A label
// that names a file id twice gives one row; a label that does not decode
// (DecodeAltKeyList) gives none, as it names nothing anyone can read.
//
// Why it is exact: the rows of a head are written in the same transaction
// as its label, by every write that sets one (the catalog calls Add for a
// new file's label, Replace for a label that changed, Remove for the label
// of a file it purges). A reader therefore never sees a label without its rows or
// rows without their label, whatever other processes write, and no
// process has anything to rebuild after a crash.
//
// A catalog of version 3 has no such table. One this process may write is
// brought forward, the table filled from every label in the same
// transaction (Fill); one it may only read is answered by reading every
// label, which is exact and as slow as the node is large.
#ifndef KEYMEND_NSK_STORE_REFERRERS_H_
#define KEYMEND_NSK_STORE_REFERRERS_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "nsk/store/connection.h"

namespace nsk {

class ReferrerIndex {
 public:
  // REQUIRES: `connection` outlives this object.
  explicit ReferrerIndex(Connection* connection) : c_(*connection) {}
  ReferrerIndex(const ReferrerIndex&) = delete;
  ReferrerIndex& operator=(const ReferrerIndex&) = delete;

  // Prepares the statements on a catalog of `schema_version` whose node is
  // `node_name` ("\\NODE"). Before version 4 only the reading of every
  // label. 59 when the tables are damaged.
  Error Prepare(int schema_version, const std::string& node_name);

  // Adds the rows of the new file `head` with the label `altlist`.
  // REQUIRES: inside the write transaction that stores the file.
  Error Add(int64_t head, const std::string& altlist);

  // The label of `head` changes from `before` to `after`: its rows follow.
  // REQUIRES: inside the write transaction that stores `after`.
  Error Replace(int64_t head, const std::string& before, const std::string& after);

  // The file `head`, whose label is `altlist`, is purged: its rows go.
  // REQUIRES: inside the write transaction that purges it.
  Error Remove(int64_t head, const std::string& altlist);

  // Catalog::Referrers (catalog.h): the heads whose labels name `name`,
  // "$VOL.SUBVOL.FILEID", each once: all of them in catalog order, or with
  // `limit` the first `limit` files made (by files.id), then in catalog
  // order. Reads whatever transaction the connection has open; the caller
  // ends its snapshot first to read the current state.
  //
  // With `reuse`, an answer read no longer than ReadSnapshot::kMaxAge ago
  // (counted from the start of the snapshot it was read in), with no write
  // or EndReading of this connection since, answers the same question
  // again: the bound every read after a page keeps. A file that many head
  // files name costs the most to look up (a label read per candidate), and
  // a check asks it once for each of them; so it is read once per bound.
  Error Find(const std::string& name, size_t limit, bool reuse, std::vector<std::string>* heads);

  // Fills the empty altrefs from every label of the catalog: the step that
  // brings a catalog to version 4. REQUIRES: inside that step's write
  // transaction, after the table is made.
  static Error Fill(Connection& connection);

 private:
  // Removes the row of each of the file ids `ids` for `head`.
  Error RemoveRows(int64_t head, const std::vector<std::string>& ids);

  // The 59 of a write on a catalog without the table.
  Error NotIndexed() const;

  // Find on a catalog with the table: the candidates of the file id.
  Error FindByIndex(const std::string& name, const std::string& identity, size_t limit,
                    std::vector<std::string>* heads);

  // Find on a catalog without the table: every label read and decoded.
  Error FindByReading(const std::string& identity, size_t limit, std::vector<std::string>* heads);

  // An answer of Find, kept for `reuse`.
  struct Answer {
    size_t limit = 0;
    ReadSnapshot::Clock::time_point as_of;  // the node was read as it was then or later
    uint64_t reads_superseded = 0;          // Connection::reads_superseded then
    std::vector<std::string> heads;
  };
  // At most this many, by identity; when full they are dropped at once, so
  // the memory kept does not grow with the node.
  static constexpr size_t kAnswersKept = 1024;

  Connection& c_;
  bool indexed_ = false;  // the catalog has altrefs
  std::string node_name_;
  Statement insert_, remove_, candidates_, all_labels_;
  std::string altlist_;  // a candidate's label, its storage kept between lookups
  std::unordered_map<std::string, Answer> answers_;  // by identity
};

}  // namespace nsk

#endif  // KEYMEND_NSK_STORE_REFERRERS_H_
