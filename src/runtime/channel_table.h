// The table of open channels, numbered 1 to 255. A channel is opened on a
// file by number and then used by number; using a number that is not open is
// error 52 "Bad file number", opening one that is open error 55 "File
// already open". The table owns its channels and closes what is left open
// when it goes.
//
// `Channel` is the kind of channel the program reads through: it is made
// from the files and the handle of the file just opened, and gives that
// handle back with handle().
#pragma once

#include <array>
#include <memory>
#include <new>
#include <string_view>

#include "platform/platform.h"
#include "runtime/errors.h"

namespace kelvoma {

template <typename Channel>
class ChannelTable {
 public:
  static constexpr int kFirstNumber = 1;
  static constexpr int kLastNumber = 255;

  explicit ChannelTable(platform::Files& files) : files_(files) {}
  ~ChannelTable() { closeAll(); }
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  /// Opens the file `name` for reading as channel `number`: the error of the
  /// open when it fails, 7 when there is no memory for the channel.
  void openForInput(std::string_view name, int number);
  /// The open channel `number`; error 52 when it is not open. The reference
  /// holds until the channel is closed.
  Channel& channel(int number) {
    if (number < kFirstNumber || number > kLastNumber || !channels_[number])
      raiseError(kBadFileNumber);
    return *channels_[number];
  }
  /// Closes the channel; a channel that is not open is ignored.
  void closeChannel(int number);
  /// Closes every open channel and ignores failures: used by the ends.
  void closeAll() noexcept;

 private:
  platform::Files& files_;
  std::array<std::unique_ptr<Channel>, kLastNumber + 1> channels_;
};

template <typename Channel>
void ChannelTable<Channel>::openForInput(std::string_view name, int number) {
  if (number < kFirstNumber || number > kLastNumber) raiseError(kBadFileNumber);
  if (channels_[number]) raiseError(kFileAlreadyOpen);
  platform::OpenResult opened = files_.openForReading(name);
  if (opened.error != 0) raiseError(opened.error);
  try {
    channels_[number] = std::make_unique<Channel>(files_, opened.handle);
  } catch (const std::bad_alloc&) {
    files_.close(opened.handle);
    raiseError(kOutOfMemory);
  } catch (...) {
    files_.close(opened.handle);
    throw;
  }
}

template <typename Channel>
void ChannelTable<Channel>::closeChannel(int number) {
  if (number < kFirstNumber || number > kLastNumber || !channels_[number]) return;
  int handle = channels_[number]->handle();
  channels_[number].reset();
  platform::ErrorNumber error = files_.close(handle);
  if (error != 0) raiseError(error);
}

template <typename Channel>
void ChannelTable<Channel>::closeAll() noexcept {
  for (auto& channel : channels_) {
    if (!channel) continue;
    int handle = channel->handle();
    channel.reset();
    files_.close(handle);
  }
}

}  // namespace kelvoma
