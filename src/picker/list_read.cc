#include "picker/list_read.h"

#include <new>

#include "picker/count_field.h"
#include "picker/day_of_runs.h"
#include "picker/list_channel.h"
#include "picker/main_sequence.h"
#include "runtime/runtime.h"

namespace kelvoma {
namespace {

/// Entries whose text is kept for the checks of each entry; a longer list is
/// counted to its end, and its later entries are not checked one by one.
constexpr std::size_t kKeptEntryBytes = 64 * 1024 * 1024;

}  // namespace

ListReading readList(platform::Files& files, std::optional<platform::TimeOfDay> at,
                     ReadList& list) {
  ListReading reading;
  ReadFailure failure;
  try {
    ListChannelTable channels(files);
    channels.openForInput(kListFileName, kListChannel);
    ListChannel& channel = channels.channel(kListChannel);
    failure.step = ReadFailure::Step::count;
    list.entryCount = readCountField(channel);
    std::optional<float> pick;
    if (at && list.entryCount != 0) pick = pickAt(*at, list.entryCount);
    failure.step = ReadFailure::Step::line;
    std::size_t kept = 0;
    while (!channel.endOfFile()) {
      failure.line = list.lines + 1;
      std::string_view line = channel.readLine();
      ++list.lines;
      if (pick && static_cast<double>(*pick) == static_cast<double>(list.lines))
        list.pickedLine = Text(line);
      // The last line read is the destination; every line before it is
      // an entry, kept while the budget lasts.
      const std::size_t cost = sizeof(Text) + list.lastLine.size();
      if (list.lines > 1 && kept + cost <= kKeptEntryBytes &&
          list.entries.size() == list.lines - 2) {
        kept += cost;
        list.entries.push_back(std::move(list.lastLine));
      }
      list.lastLine.assign(line);
    }
    channels.closeChannel(kListChannel);
  } catch (const EndOfRun& end) {
    failure.error = end.kind == EndOfRun::Kind::error ? end.error : kOutOfMemory;
    // With a count of 0 a run reads no line, so a line that cannot be read
    // does not end it: the check goes on with the lines before it.
    if (failure.step == ReadFailure::Step::line && list.entryCount == 0) {
      reading.unreadLine = failure;
      return reading;
    }
    reading.failure = failure;
  } catch (const std::bad_alloc&) {
    failure.error = kOutOfMemory;
    reading.failure = failure;
  }
  return reading;
}

}  // namespace kelvoma
