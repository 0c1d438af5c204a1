#include "picker/list_reader.h"

#include <bit>
#include <cstring>
#include <new>

// Test builds check the other paths on x86-64 too: KELVOMA_PORTABLE_LIST_READER
// takes the plain C++ path, KELVOMA_NO_AVX2_LIST_READER the SSE2 one.
#if defined(__SSE2__) && !defined(KELVOMA_PORTABLE_LIST_READER)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && !defined(KELVOMA_PORTABLE_LIST_READER)
#include <immintrin.h>
#endif

#include "picker/number_field.h"
#include "runtime/errors.h"

namespace kelvoma {
namespace {

static_assert(ListChannel::kMaxValue == kMaxTextLength - 1);

constexpr int kCR = 13;
constexpr int kLF = 10;
constexpr int kNul = 0;
constexpr int kBlank = 32;
constexpr int kComma = 44;

/// Appends to `out` where the stops of a chunk lie, counted from `base`.
inline std::uint32_t* listBits(std::uint64_t bits, std::uint32_t base, std::uint32_t* out) {
  for (; bits != 0; bits &= bits - 1)
    *out++ = base + static_cast<std::uint32_t>(std::countr_zero(bits));
  return out;
}

// The stop bits of a chunk: CR, LF, NUL and 26, but not an LF right after a
// CR (a line that ends there takes it with its CR). The byte before the
// block is never a CR.

/// The stop bits of the 64 bytes at `at`.
std::uint64_t stopBitsPortable(const std::uint8_t* at) {
#if defined(__SSE2__) && !defined(KELVOMA_PORTABLE_LIST_READER)
  std::uint64_t bits = 0;
  for (int part = 0; part < 4; ++part) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
    __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part - 1));
    __m128i lf = _mm_cmpeq_epi8(v, _mm_set1_epi8(kLF));
    __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kNul)), lf),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCR)), _mm_cmpeq_epi8(v, _mm_set1_epi8(26))));
    __m128i lfAfterCR = _mm_and_si128(lf, _mm_cmpeq_epi8(before, _mm_set1_epi8(kCR)));
    bits |= static_cast<std::uint64_t>(
                static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_andnot_si128(lfAfterCR, stops))))
            << (16 * part);
  }
  return bits;
#else
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) {
    std::uint8_t byte = at[i];
    bool stop = byte == kCR || byte == kNul || byte == 26 || (byte == kLF && at[i - 1] != kCR);
    if (stop) bits |= std::uint64_t{1} << i;
  }
  return bits;
#endif
}

/// Lists where the stops of the `chunks` 64-byte chunks at `bytes` lie.
void listStopsPortable(const std::uint8_t* bytes, std::size_t chunks, std::uint32_t* out) {
  for (std::size_t chunk = 0; chunk < chunks; ++chunk)
    out =
        listBits(stopBitsPortable(bytes + 64 * chunk), static_cast<std::uint32_t>(64 * chunk), out);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(KELVOMA_PORTABLE_LIST_READER) && !defined(KELVOMA_NO_AVX2_LIST_READER)
#define KELVOMA_HAVE_AVX2_PATH 1
/// The stop bits of the 32 bytes at `at`.
__attribute__((target("avx2"))) inline std::uint32_t stopBits32(const std::uint8_t* at) {
  // A byte equals the entry of this table for its low four bits only when
  // it is NUL, LF or CR (a byte from 128 up looks up 0); 26 is compared on
  // its own.
  const __m256i table = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kLF, 0, 0, kCR, 0, 0,  //
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kLF, 0, 0, kCR, 0, 0);
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
  __m256i stops = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_shuffle_epi8(table, v)),
                                  _mm256_cmpeq_epi8(v, _mm256_set1_epi8(26)));
  __m256i lfAfterCR = _mm256_and_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(kLF)),
                                       _mm256_cmpeq_epi8(before, _mm256_set1_epi8(kCR)));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(lfAfterCR, stops)));
}

// The listing also takes BMI1 (tzcnt, blsr), which processors with AVX2
// have; both are asked of the processor.
__attribute__((target("avx2,bmi"))) void listStopsAvx2(const std::uint8_t* bytes,
                                                       std::size_t chunks, std::uint32_t* out) {
  for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
    const std::uint8_t* at = bytes + 64 * chunk;
    std::uint64_t bits = stopBits32(at) | (static_cast<std::uint64_t>(stopBits32(at + 32)) << 32);
    out = listBits(bits, static_cast<std::uint32_t>(64 * chunk), out);
  }
}

bool cpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}
const bool kUseAvx2 = cpuHasAvx2();
#endif

void listStops(const std::uint8_t* bytes, std::size_t chunks, std::uint32_t* out) {
#if defined(KELVOMA_HAVE_AVX2_PATH)
  if (kUseAvx2) return listStopsAvx2(bytes, chunks, out);
#endif
  listStopsPortable(bytes, chunks, out);
}

}  // namespace

Text joinTexts(std::string_view left, std::string_view right) {
  if (left.size() + right.size() > kMaxTextLength) raiseError(kIllegalFunctionCall);
  try {
    Text joined;
    joined.reserve(left.size() + right.size());
    joined.append(left).append(right);
    return joined;
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfStringSpace);
  }
}

ListChannel::ListChannel(platform::Files& files, int handle) : files_(files), handle_(handle) {
  // One byte before the block (a NUL), the block, and the tail.
  buffer_.reset(new (std::nothrow) std::uint8_t[1 + kBlockSize + kTail]());
  // Every byte of a block and the 26 after it may be a stop.
  stops_.reset(new (std::nothrow) std::uint32_t[kBlockSize + 1]);
  if (!buffer_ || !stops_) raiseError(kOutOfMemory);
  block_ = cursor_ = end_ = buffer_.get() + 1;
  buffer_[1] = kEndMark;
  stops_[0] = 0;
  nextStop_ = stops_.get();
  try {
    lineStore_.reserve(kMaxValue);
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfMemory);
  }
}

bool ListChannel::refill() {
  if (atEnd_) return false;
  if (line_.data() != lineStore_.data()) {
    lineStore_.assign(line_);  // within the reserved room: no allocation
    line_ = lineStore_;
  }
  std::uint8_t* block = buffer_.get() + 1;
  platform::ReadResult got = files_.read(handle_, {block, kBlockSize});
  // The read may have filled the buffer in part: on a failure the data is
  // taken as used up, so the next read tries again.
  std::size_t count = got.error != 0 ? 0 : got.count;
  // The 26 after the data, and plain bytes to the end of its chunk, so that
  // nothing of an earlier block is listed.
  std::size_t chunks = count / 64 + 1;
  block[count] = kEndMark;
  std::memset(block + count + 1, ' ', chunks * 64 - count - 1);
  if (count == 0)
    stops_[0] = 0;
  else
    listStops(block, chunks, stops_.get());
  cursor_ = block;
  end_ = block + count;
  nextStop_ = stops_.get();
  if (got.error != 0) raiseError(got.error);
  if (count == 0) {
    atEnd_ = true;
    return false;
  }
  return true;
}

int ListChannel::nextByteAtMark() {
  if (cursor_ == end_) {
    if (!refill()) return -1;
    return nextByte();
  }
  atEnd_ = true;
  return -1;
}

bool ListChannel::endOfFileAtMark() {
  if (atEnd_) return true;
  if (cursor_ == end_) {
    if (!refill()) return true;
    return endOfFile();
  }
  atEnd_ = true;
  return true;
}

void ListChannel::appendRun(const std::uint8_t* from, const std::uint8_t* to) {
  auto length = static_cast<std::size_t>(to - from);
  if (lineStore_.size() + length > kMaxValue) {
    // The position may be right after a CR, before an LF the list leaves
    // out: the next search starts again from the start of the list.
    nextStop_ = stops_.get();
    raiseError(kIllegalFunctionCall);
  }
  lineStore_.append(reinterpret_cast<const char*>(from), length);
}

void ListChannel::skipLineFeed() {
  int next = nextByte();
  if (next >= 0 && next != kLF) putBack();
}

std::string_view ListChannel::readLineByRules() {
  if (endOfFile()) raiseError(kInputPastEnd);
  lineStore_.clear();
  line_ = lineStore_;
  bool afterLineFeed = false;  // a CR right after LFs is kept and ends nothing
  for (;;) {
    if (cursor_ == end_ && !refill()) break;  // the end of data ends the line
    const std::uint8_t* stop = findStop(cursor_);
    if (stop != cursor_) {
      appendRun(cursor_, stop);
      cursor_ = stop;
      afterLineFeed = false;
      if (stop == end_) continue;
    }
    std::uint8_t byte = *cursor_;
    if (byte == kEndMark) {
      atEnd_ = true;
      break;
    }
    ++cursor_;
    if (byte == kCR) {
      if (!afterLineFeed) {
        skipLineFeed();
        break;
      }
      afterLineFeed = false;
      appendRun(cursor_ - 1, cursor_);
    } else if (byte == kLF) {
      afterLineFeed = true;
      appendRun(cursor_ - 1, cursor_);
    } else {  // NUL: dropped; it parts an LF from a following CR
      afterLineFeed = false;
    }
  }
  line_ = lineStore_;
  findStop(cursor_);
  return line_;
}

float ListChannel::readNumber() {
  int byte = nextByte();
  while (byte == kBlank) byte = nextByte();
  if (byte < 0) raiseError(kInputPastEnd);

  // The field text runs to a comma, a blank, a CR or the end of data.
  Text field;
  bool afterLineFeed = false;
  for (;; byte = nextByte()) {
    if (byte < 0 || byte == kComma || byte == kBlank) break;
    if (byte == kCR) {
      if (!afterLineFeed) break;
      afterLineFeed = false;  // dropped, and the field goes on
      continue;
    }
    afterLineFeed = byte == kLF;
    if (byte == kNul) continue;
    if (field.size() + 1 >= kMaxTextLength) raiseError(kIllegalFunctionCall);
    try {
      field.push_back(static_cast<char>(byte));
    } catch (const std::bad_alloc&) {
      raiseError(kOutOfStringSpace);
    }
  }

  // What ends the field.
  if (byte == kBlank) {
    do byte = nextByte();
    while (byte == kBlank);
    if (byte == kCR) {
      skipLineFeed();
    } else if (byte >= 0 && byte != kComma) {
      putBack();
    }
  } else if (byte == kCR) {
    skipLineFeed();
  }
  findStop(cursor_);
  return numberFromField(field);
}

ChannelTable::ChannelTable(platform::Files& files) : files_(files) {}

ChannelTable::~ChannelTable() { closeAll(); }

void ChannelTable::raiseBadChannel() { raiseError(kBadFileNumber); }

void ChannelTable::openForInput(std::string_view name, int channel) {
  if (channel < 1 || channel > 255) raiseError(kBadFileNumber);
  if (channels_[channel]) raiseError(kFileAlreadyOpen);
  platform::OpenResult opened = files_.openForReading(name);
  if (opened.error != 0) raiseError(opened.error);
  try {
    channels_[channel] = std::make_unique<ListChannel>(files_, opened.handle);
  } catch (const std::bad_alloc&) {
    files_.close(opened.handle);
    raiseError(kOutOfMemory);
  } catch (...) {
    files_.close(opened.handle);
    throw;
  }
}

void ChannelTable::readLineInto(int channel, Text& value) {
  storeText(value, open(channel).readLine());
}

void storeText(Text& value, std::string_view line) {
  try {
    value.assign(line);
  } catch (const std::bad_alloc&) {
    raiseError(kOutOfStringSpace);
  }
}

void ChannelTable::closeChannel(int channel) {
  if (channel < 1 || channel > 255 || !channels_[channel]) return;
  int handle = channels_[channel]->handle();
  channels_[channel].reset();
  ErrorNumber error = files_.close(handle);
  if (error != 0) raiseError(error);
}

void ChannelTable::closeAll() noexcept {
  for (auto& channel : channels_) {
    if (!channel) continue;
    int handle = channel->handle();
    channel.reset();
    files_.close(handle);
  }
}

}  // namespace kelvoma
