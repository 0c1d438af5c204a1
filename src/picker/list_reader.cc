#include "picker/list_reader.h"

#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "picker/number_field.h"
#include "runtime/errors.h"

namespace kelvoma {
namespace {

static_assert(ListChannel::kMaxValue == kMaxTextLength - 1);
static_assert(ListChannel::kBlockSize % 64 == 0);

constexpr int kCR = 13;
constexpr int kLF = 10;
constexpr int kNul = 0;
constexpr int kBlank = 32;
constexpr int kComma = 44;

#if !defined(__SSE2__)
/// The bytes that end a run of plain line bytes: NUL, LF, CR and 26, as bits.
constexpr std::uint32_t kStopBytes = (1u << 0) | (1u << 10) | (1u << 13) | (1u << 26);

constexpr bool isStop(std::uint8_t byte) { return byte < 32 && ((kStopBytes >> byte) & 1u) != 0; }
#endif

/// For each 64 bytes from `bytes` on, one bit for each stop byte.
void markStopsPortable(const std::uint8_t* bytes, std::size_t chunks, std::uint64_t* masks) {
  for (std::size_t chunk = 0; chunk < chunks; ++chunk, bytes += 64) {
#if defined(__SSE2__)
    std::uint64_t bits = 0;
    for (int part = 0; part < 4; ++part) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
      __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kNul)),
                                                _mm_cmpeq_epi8(v, _mm_set1_epi8(kLF))),
                                   _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCR)),
                                                _mm_cmpeq_epi8(v, _mm_set1_epi8(26))));
      bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(stops)))
              << (16 * part);
    }
#else
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i)
      if (isStop(bytes[i])) bits |= std::uint64_t{1} << i;
#endif
    masks[chunk] = bits;
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KELVOMA_HAVE_AVX2_PATH 1
/// The stop bits of the 32 bytes at `bytes`.
__attribute__((target("avx2"))) inline std::uint32_t stopBits32(const std::uint8_t* bytes) {
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  __m256i a = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(kNul)),
                              _mm256_cmpeq_epi8(v, _mm256_set1_epi8(kLF)));
  __m256i b = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(kCR)),
                              _mm256_cmpeq_epi8(v, _mm256_set1_epi8(26)));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(a, b)));
}

__attribute__((target("avx2"))) void markStopsAvx2(const std::uint8_t* bytes, std::size_t chunks,
                                                   std::uint64_t* masks) {
  for (std::size_t chunk = 0; chunk < chunks; ++chunk, bytes += 64)
    masks[chunk] = stopBits32(bytes) | (static_cast<std::uint64_t>(stopBits32(bytes + 32)) << 32);
}

bool cpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
const bool kUseAvx2 = cpuHasAvx2();
#endif

void markStops(const std::uint8_t* bytes, std::size_t chunks, std::uint64_t* masks) {
#if defined(KELVOMA_HAVE_AVX2_PATH)
  if (kUseAvx2) return markStopsAvx2(bytes, chunks, masks);
#endif
  markStopsPortable(bytes, chunks, masks);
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
  buffer_.reset(new (std::nothrow) std::uint8_t[kBlockSize]());
  masks_.reset(new (std::nothrow) std::uint64_t[kBlockSize / kChunk]);
  if (!buffer_ || !masks_) raiseError(kOutOfMemory);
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
  platform::ReadResult got = files_.read(handle_, {buffer_.get(), kBlockSize});
  if (got.error != 0) raiseError(got.error);
  position_ = 0;
  filled_ = got.count;
  chunks_ = (got.count + kChunk - 1) / kChunk;
  if (got.count == 0) {
    atEnd_ = true;
    return false;
  }
  markStops(buffer_.get(), chunks_, masks_.get());
  return true;
}

void ListChannel::appendRun(std::size_t from, std::size_t to) {
  std::size_t length = to - from;
  if (lineStore_.size() + length > kMaxValue) raiseError(kIllegalFunctionCall);
  lineStore_.append(reinterpret_cast<const char*>(buffer_.get() + from), length);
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
    if (position_ == filled_ && !refill()) break;  // the end of data ends the line
    std::size_t stop = findStop(position_);
    if (stop != position_) {
      appendRun(position_, stop);
      position_ = stop;
      afterLineFeed = false;
      if (stop == filled_) continue;
    }
    std::uint8_t byte = buffer_[position_];
    if (byte == kEndMark) {
      atEnd_ = true;
      break;
    }
    ++position_;
    if (byte == kCR) {
      if (!afterLineFeed) {
        skipLineFeed();
        break;
      }
      afterLineFeed = false;
      appendRun(position_ - 1, position_);
    } else if (byte == kLF) {
      afterLineFeed = true;
      appendRun(position_ - 1, position_);
    } else {  // NUL: dropped; it parts an LF from a following CR
      afterLineFeed = false;
    }
  }
  line_ = lineStore_;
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
