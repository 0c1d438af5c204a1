#include "command/destination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "command/file_attributes.h"
#include "command/in_place_stage.h"
#include "command/judged_open.h"
#include "command/kept_attributes.h"
#include "command/no_replace_rename.h"
#include "command/print_spooler.h"
#include "command/source_copy.h"
#include "command/temporary_file.h"
#include "command/unnamed_file.h"
#include "command/write_all.h"

namespace kelvoma::command {

namespace {

void syncDirectory(int directory) {
  Descriptor entries(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new name is in place either way; a directory that cannot be synced
  // (some file systems refuse) only loses the guarantee against a power cut.
  if (entries.valid() && fsync(entries.get()) != 0) {
  }
}

}  // namespace

struct Destination::State {
  // Written in place: a descriptor of the process (not ours to close) or a
  // device or FIFO opened by name.
  int processDescriptor = -1;
  Descriptor inPlace;
  // A regular file written in place (`inPlace`, in `directory`): the data
  // goes to `stage` first, and finish() writes it over the old content once
  // it is whole and its room is sure (but for a join kept after its first
  // part, below, whose data goes after it). Readable too when `readable`.
  bool writesRegularInPlace = false;
  bool readable = false;
  Descriptor stage;
  // A join's first part kept in place: the data goes from `keptEnd`; the
  // bytes that were there from it on, put back if the copy fails.
  bool keepsFirstPart = false;
  off_t keptEnd = 0;
  std::string droppedTail;
  bool committed = false;
  // The print spooler's job, which takes what is written.
  PrintJob printJob;

  // Replaced or created: the new file, its directory and its future name.
  Descriptor directory;
  std::string name;
  Descriptor newFile;
  bool unnamed = false;
  bool namedAtOnce = false;  ///< made under its own name, in an append-only directory
  std::string temporary;     ///< the named temporary file's name, while it exists
  CleanupHandlers handlers;
  bool hasOld = false;
  Descriptor oldFile;
  struct stat old = {};
  // The link to no file through which the new file is made.
  const PlannedDestination* link = nullptr;
  // The new file that start() makes, with this mode (less the umask).
  bool needsNewFile = false;
  mode_t newFileMode = 0;

  ~State() { abandon(); }

  void forgetTemporary() {
    SignalBlock block;
    forgetPending();
    temporary.clear();
    handlers.restore();
  }

  /// Takes back what a copy that was not committed left: the print job, the
  /// new file and its temporary name, a file made through a dangling link.
  void abandon() {
    // A copy that failed is not printed in part.
    printJob.cancel();
    if (keepsFirstPart && !committed && inPlace.valid()) {
      // Best effort: the first part was never written, the rest is put back.
      if (pwrite(inPlace.get(), droppedTail.data(), droppedTail.size(), keptEnd) ==
          static_cast<ssize_t>(droppedTail.size())) {
        if (ftruncate(inPlace.get(), keptEnd + static_cast<off_t>(droppedTail.size())) != 0) {
        }
      }
    }
    newFile.reset();
    if (!temporary.empty()) {
      SignalBlock block;
      unlinkat(directory.get(), temporary.c_str(), 0);
      forgetTemporary();
    }
  }

  /// Makes the new file in `directory`: unnamed where the file system can,
  /// else under a fresh name.
  CopyOutcome createNewFile(mode_t mode) {
    // Open for reading too, so that /V can read the new content back.
    newFile = makeUnnamedFile(directory.get(), mode);
    if (newFile.valid()) {
      unnamed = true;
      return CopyOutcome::ok;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT && errno != EINVAL) {
      return destinationOutcome(errno);
    }
    if (!hasOld && attributesOf(directory.get()).appendOnly) {
      // An append-only directory keeps every name it was given: a named
      // temporary file could never be taken away again. The new file is
      // made under its own name.
      newFile = Descriptor(openat(directory.get(), name.c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
      if (!newFile.valid()) return destinationOutcome(errno);
      namedAtOnce = true;
      return CopyOutcome::ok;
    }
    handlers.install();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = temporaryName();
      SignalBlock block;
      newFile = Descriptor(openat(directory.get(), candidate.c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
      if (newFile.valid()) {
        temporary = candidate;
        notePending(directory.get(), candidate);
        return CopyOutcome::ok;
      }
      if (errno != EEXIST) return destinationOutcome(errno);
    }
    return CopyOutcome::accessDenied;
  }

  /// Gives the unnamed new file the name `as`; false with errno set.
  bool linkUnnamed(const std::string& as) {
    return nameUnnamedFile(newFile.get(), directory.get(), as);
  }

  CopyOutcome nameNewFile() {
    if (namedAtOnce) return newFile.closeChecked() ? CopyOutcome::ok : destinationOutcome(errno);
    if (unnamed && !hasOld) {
      if (!linkUnnamed(name)) return destinationOutcome(errno);
      return newFile.closeChecked() ? CopyOutcome::ok : destinationOutcome(errno);
    }
    if (unnamed) {
      // A name only for the moment between the link and the rename, with the
      // cleanup signals held back.
      SignalBlock block;
      std::string candidate;
      for (int attempt = 0;; ++attempt) {
        candidate = temporaryName();
        if (linkUnnamed(candidate)) break;
        if (errno != EEXIST || attempt == 100) return destinationOutcome(errno);
      }
      if (renameat(directory.get(), candidate.c_str(), directory.get(), name.c_str()) != 0) {
        int error = errno;
        unlinkat(directory.get(), candidate.c_str(), 0);
        return destinationOutcome(error);
      }
      return newFile.closeChecked() ? CopyOutcome::ok : destinationOutcome(errno);
    }
    if (!newFile.closeChecked()) return destinationOutcome(errno);
    SignalBlock block;
    int renamed = hasOld
                      ? renameat(directory.get(), temporary.c_str(), directory.get(), name.c_str())
                      : renameWithoutReplacing(directory.get(), temporary.c_str(), name.c_str());
    if (renamed != 0) return destinationOutcome(errno);
    forgetTemporary();
    return CopyOutcome::ok;
  }

  CopyOutcome commit() {
    if (processDescriptor >= 0) return CopyOutcome::ok;
    if (printJob.started()) return printJob.finish() ? CopyOutcome::ok : CopyOutcome::notReady;
    if (writesRegularInPlace && fsync(inPlace.get()) != 0 && errno != EINVAL) {
      return destinationOutcome(errno);
    }
    committed = true;
    if (inPlace.valid()) {
      return inPlace.closeChecked() ? CopyOutcome::ok : destinationOutcome(errno);
    }
    if (fsync(newFile.get()) != 0 && errno != EINVAL) return destinationOutcome(errno);
    if (hasOld) {
      CopyOutcome kept = keepWhatItCarried(oldFile.get(), old, newFile.get());
      if (kept != CopyOutcome::ok) return kept;
      if (fsync(newFile.get()) != 0 && errno != EINVAL) return destinationOutcome(errno);
    }
    // Made through a link to no file: named only while that link is there.
    if (link != nullptr && !linkIsThere(*link)) return CopyOutcome::accessDenied;
    CopyOutcome named = nameNewFile();
    if (named != CopyOutcome::ok) return named;
    syncDirectory(directory.get());
    return CopyOutcome::ok;
  }
};

Destination::Destination(PlannedDestination& planned)
    : planned_(planned), state_(std::make_unique<State>()) {}
Destination::~Destination() = default;

int Destination::descriptor() const {
  if (state_->processDescriptor >= 0) return state_->processDescriptor;
  if (state_->stage.valid()) return state_->stage.get();
  if (state_->printJob.started()) return state_->printJob.descriptor();
  if (state_->inPlace.valid()) return state_->inPlace.get();
  return state_->newFile.get();
}

CopyOutcome Destination::finish() {
  State& state = *state_;
  if (!state.stage.valid()) return CopyOutcome::ok;
  struct stat staged;
  if (fstat(state.stage.get(), &staged) != 0) return CopyOutcome::writeFault;
  const off_t length = staged.st_size;
  if (CopyOutcome room = reserveRoom(state.inPlace.get(), length); room != CopyOutcome::ok)
    return room;
  // From the first byte written over, the old content is lost: a failure on
  // the way (a disk error, not room, which is reserved) has the new content
  // written again from its start, once.
  bool written = writeOver(state.inPlace.get(), state.stage.get(), length);
  if (!written) written = writeOver(state.inPlace.get(), state.stage.get(), length);
  if (!written) return destinationOutcome(errno);
  state.stage.reset();
  return CopyOutcome::ok;
}

CopyOutcome Destination::commit() { return state_->commit(); }

bool Destination::replacesExisting() const {
  return state_->hasOld || state_->writesRegularInPlace;
}

bool Destination::replacesFile(const struct stat& status) const {
  return state_->hasOld && sameFile(state_->old, status);
}

bool Destination::readsBack() const {
  return state_->writesRegularInPlace ? state_->readable : !writesInPlace();
}

bool Destination::writesInPlace() const {
  return state_->processDescriptor >= 0 || state_->inPlace.valid() || state_->printJob.started();
}

CopyOutcome Destination::start() {
  State& state = *state_;
  if (state.writesRegularInPlace) {
    state.stage = makeStage(state.directory.get());
    // Without a place for the new content the old one would be lost to any
    // failure on the way: it is kept, and the copy not made.
    if (!state.stage.valid()) return CopyOutcome::diskFull;
  }
  if (!state.needsNewFile) return CopyOutcome::ok;
  state.needsNewFile = false;
  CopyOutcome created = state.createNewFile(state.newFileMode);
  if (created != CopyOutcome::ok || !state.hasOld) return created;
  // Flags such as +C or +c act on what is written after them: the new file
  // gets them while it is empty.
  return keepInodeFlags(state.oldFile.get(), state.newFile.get());
}

CopyOutcome Destination::startAfterFirstPart(bool text) {
  State& state = *state_;
  const int fd = state.inPlace.get();
  struct stat status;
  if (!state.writesRegularInPlace || fstat(fd, &status) != 0) return CopyOutcome::writeFault;
  // A binary first part is kept whole; a text one is read for its Ctrl-Z.
  std::string content;
  content.resize(text ? static_cast<std::size_t>(status.st_size) : 0);
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t count =
        pread(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return CopyOutcome::readFault;
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  content.resize(done);
  const std::size_t end = text ? std::min(content.find(kEndMark), content.size())
                               : static_cast<std::size_t>(status.st_size);
  state.keepsFirstPart = true;
  state.keptEnd = static_cast<off_t>(end);
  if (text) state.droppedTail = content.substr(end);
  // What the join drops goes now, so that the file holds only what is written.
  if (ftruncate(fd, state.keptEnd) != 0 || lseek(fd, state.keptEnd, SEEK_SET) < 0) {
    return destinationOutcome(errno);
  }
  return CopyOutcome::ok;
}

off_t Destination::firstPartEnd() const { return state_->keptEnd; }

CopyOutcome Destination::open() {
  State& state = *state_;
  PlannedDestination& planned = planned_;
  const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  switch (planned.kind) {
    case DestinationKind::none:
      return CopyOutcome::writeFault;
    case DestinationKind::descriptor:
      state.processDescriptor = planned.descriptor;
      return CopyOutcome::ok;
    case DestinationKind::throughLink:
      // Made where the link led when it was judged, and only while that link
      // is still there: a link put in its place since is never followed.
      if (!linkIsThere(planned)) return CopyOutcome::accessDenied;
      state.link = &planned;
      [[fallthrough]];
    case DestinationKind::newFile:
      // Made so that it never takes the place of a file that came there
      // since (createNewFile, nameNewFile).
      state.directory = std::move(planned.directory);
      state.name = planned.name;
      state.needsNewFile = true;
      state.newFileMode = planned.newMode;
      return CopyOutcome::ok;
    case DestinationKind::fifo:
    case DestinationKind::device: {
      // Never waits: a FIFO without a reader fails with ENXIO.
      JudgedOpen opened = openJudged(planned, flags);
      if (!opened.file.valid()) return refusalOf(opened);
      if (!clearNonBlocking(opened.file.get())) return CopyOutcome::writeFault;
      state.inPlace = std::move(opened.file);
      return CopyOutcome::ok;
    }
    case DestinationKind::replace: {
      JudgedOpen opened = openJudged(planned, flags);
      if (opened.error == ETXTBSY) {
        // A program that is running: the kernel has granted the write before
        // it refused to share it, and the file can still be replaced.
        opened = openJudged(planned, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      }
      if (!opened.file.valid()) return refusalOf(opened);
      if (!S_ISREG(opened.status.st_mode)) return CopyOutcome::accessDenied;
      state.directory = std::move(planned.directory);
      state.name = planned.name;
      state.hasOld = true;
      state.old = opened.status;
      state.oldFile = std::move(opened.file);
      state.needsNewFile = true;
      state.newFileMode = S_IRUSR | S_IWUSR;
      return CopyOutcome::ok;
    }
    case DestinationKind::inPlace: {
      // Read too where it may, for /V.
      JudgedOpen opened = openJudged(planned, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      state.readable = opened.file.valid();
      if (opened.error != 0) opened = openJudged(planned, flags);
      if (!opened.file.valid()) return refusalOf(opened);
      if (!S_ISREG(opened.status.st_mode)) return CopyOutcome::accessDenied;
      if (!clearNonBlocking(opened.file.get())) return CopyOutcome::writeFault;
      state.inPlace = std::move(opened.file);
      state.directory = std::move(planned.directory);
      state.writesRegularInPlace = true;
      return CopyOutcome::ok;
    }
    case DestinationKind::discard:
      state.inPlace = Descriptor(::open("/dev/null", O_WRONLY | O_CLOEXEC));
      return state.inPlace.valid() ? CopyOutcome::ok : CopyOutcome::notReady;
    case DestinationKind::console:
      state.processDescriptor = STDOUT_FILENO;
      return CopyOutcome::ok;
    case DestinationKind::printer:
      return state.printJob.start() ? CopyOutcome::ok : CopyOutcome::notReady;
  }
  return CopyOutcome::writeFault;
}

}  // namespace kelvoma::command
