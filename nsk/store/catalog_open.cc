// Opening a node's catalog and creating a new node: the checks before
// SQLite sees a path (node_owner.h), the checks of catalog_schema.h in their
// order, and the node's settings.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "nsk/store/catalog.h"
#include "nsk/store/catalog_rep.h"
#include "nsk/store/catalog_schema.h"
#include "nsk/store/host_files.h"
#include "nsk/store/node_owner.h"

namespace nsk {

Error Catalog::Open(const std::string& directory, const CatalogOptions& options,
                    std::unique_ptr<Catalog>* catalog) {
  catalog->reset();
  if (directory.empty()) {
    return Fail(err::kNoSuchDevice,
                "no node: set NSK_ROOT (or HOME) and create the node with: nskfile init");
  }
  // Before SQLite sees any of it: a -wal it finds beside the catalog is
  // read as part of the catalog (node_owner.h).
  if (Error e = CheckNodeOwner(directory, geteuid(), NodeAccess::kOpen); !e.ok()) return e;
  const std::string path = directory + "/catalog.db";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return Fail(err::kNoSuchDevice, "no node at " + directory + " (" + path +
                                          " missing); create it with: nskfile init");
    }
    return ErrnoError("stat(" + path + ")", errno);
  }
  if (!S_ISREG(st.st_mode)) return Fail(err::kFileBad, path + ": not a regular file");

  // While a -wal file exists another connection may be checkpointing into
  // the file, and its size proves nothing.
  struct stat wal;
  const bool size_counts = stat((path + "-wal").c_str(), &wal) != 0;

  auto rep = std::make_unique<Rep>();
  Connection& c = rep->c;
  c.read_only = WhyNotWritable(path);
  if (const std::string why = WhyNotWritable(directory); c.read_only.empty() && !why.empty()) {
    c.read_only = "its directory: " + why;
  }
  // The checks of catalog_schema.h, in that order, and all of them before
  // UseWal, the first thing that may write.
  NodeSettings settings;
  Error e = c.Open(path, options);
  if (e.ok()) e = ReadSchemaVersion(c, &rep->schema_version);
  if (e.ok()) e = rep->Prepare();
  if (e.ok() && size_counts) e = CheckWholePages(c, st.st_size);
  if (e.ok()) e = rep->ReadSettings(&settings);
  if (e.ok()) e = c.UseWal();
  if (e.ok()) {
    Rep* r = rep.get();
    e = BringForward(c, &r->schema_version, [r] { return r->PrepareOfVersion(kSchemaVersion); });
  }
  if (e.ok()) e = rep->PrepareOfVersion(rep->schema_version);
  if (!e.ok()) return e;
  std::unique_ptr<Catalog> opened(new Catalog(std::move(rep)));
  opened->directory_ = directory;
  opened->settings_ = settings;
  *catalog = std::move(opened);
  return Ok();
}

namespace {

// The tables of a new node, its settings `s` and its volumes $SYSTEM and
// $DATA, in one transaction on the empty catalog `c`.
Error WriteNewNode(Connection& c, const NodeSettings& s) {
  Transaction t(c.transactions);
  if (int rc = t.Begin()) return c.Failed(rc, "begin");
  if (Error e = CreateTables(c); !e.ok()) return e;
  Statement node, volume;
  int rc = node.Prepare(c.db,
                        "INSERT INTO node (id, name, os_version, os_update, default_volume, "
                        "default_subvolume) VALUES (1, ?1, ?2, ?3, ?4, ?5)");
  if (rc == SQLITE_OK) {
    node.Bind(1, s.node_name);
    node.Bind(2, int64_t{s.os_version});
    node.Bind(3, int64_t{s.os_update});
    node.Bind(4, s.default_volume);
    node.Bind(5, s.default_subvolume);
    rc = node.Step(StoreOp::kWrite);
  }
  for (const char* name : {"$SYSTEM", "$DATA"}) {
    if (rc != SQLITE_DONE && rc != SQLITE_OK) break;
    rc = volume.Prepare(c.db, "INSERT INTO volumes (name) VALUES (?1)");
    if (rc == SQLITE_OK) {
      volume.Bind(1, std::string(name));
      rc = volume.Step(StoreOp::kWrite);
    }
  }
  if (rc != SQLITE_DONE) return c.Failed(rc, "write node settings");
  if (int commit = t.Commit()) return c.Failed(commit, "commit");
  return Ok();
}

}  // namespace

Error Catalog::Create(const std::string& directory, const NodeSettings& settings,
                      const CatalogOptions& options, std::unique_ptr<Catalog>* catalog) {
  catalog->reset();
  if (directory.empty()) return Fail(err::kNoSuchDevice, "no node directory: set NSK_ROOT or HOME");
  NodeSettings s = settings;
  s.node_name = UpperCase(s.node_name);
  s.default_volume = UpperCase(s.default_volume);
  s.default_subvolume = UpperCase(s.default_subvolume);
  if (!IsLegalPart(s.node_name, '\\', NameMode::kExact) ||
      !IsLegalPart(s.default_volume, '$', NameMode::kExact) ||
      !IsLegalPart(s.default_subvolume, 0, NameMode::kExact)) {
    return Fail(err::kIllegalName, "illegal node name or default volume and subvolume");
  }
  const int series = (s.os_version >> 8) & 0xFF;
  if (series < 'A' + 10 || series > 'Z' + 10 || (s.os_version & 0xFF) > 99 || s.os_update < 0 ||
      s.os_update > 99) {
    return Fail(err::kBadParameterValue, "illegal OS version words");
  }
  if (Error e = MakeDirectories(directory); !e.ok()) return e;
  // Judged once it exists, so that a directory another user makes in the
  // meantime is judged too.
  if (Error e = CheckNodeOwner(directory, geteuid(), NodeAccess::kCreate); !e.ok()) return e;
  const std::string path = directory + "/catalog.db";
  // Made here, not by SQLite, so that it is the owner's alone from the start;
  // SQLite gives its -wal and -shm files the same mode.
  const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return Fail(err::kAlreadyExists, "a node exists already at " + directory);
    return ErrnoError("open(" + path + ")", errno);
  }
  close(fd);

  Error e;
  {
    Connection c;
    e = c.Open(path, options);
    if (e.ok()) e = c.UseWal();
    if (e.ok()) e = c.PrepareShared();
    if (e.ok()) e = WriteNewNode(c, s);
  }
  if (!e.ok()) {
    RemoveCatalogFiles(path);
    return e;
  }
  return Open(directory, options, catalog);
}

// The statement is read_node (kReadNode, prepared with the others in
// catalog.cc).
Error Catalog::Rep::ReadSettings(NodeSettings* settings) {
  ScopedReset reset(read_node);
  const int rc = read_node.Step(StoreOp::kRead);
  if (rc == SQLITE_DONE) {
    return Fail(err::kFileBad, "catalog " + c.path + ": node settings missing");
  }
  if (rc != SQLITE_ROW) return c.Failed(rc, "read node settings");
  settings->node_name = read_node.Text(0);
  settings->os_version = static_cast<int16_t>(read_node.Int(1));
  settings->os_update = static_cast<int16_t>(read_node.Int(2));
  settings->default_volume = read_node.Text(3);
  settings->default_subvolume = read_node.Text(4);
  node_name = settings->node_name;
  return Ok();
}

}  // namespace nsk
