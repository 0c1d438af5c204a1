// The choice of the search of chunk_scan.h: the best way the processor has,
// or the one a test or benchmark asks for.
#include "picker/chunk_scan.h"
#include "picker/chunk_scan_ways.h"

namespace kelvoma {
namespace {

#if defined(KELVOMA_SCAN_X86)
bool processorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("popcnt");
}
#endif

ScanWay bestScanWay() {
#if defined(KELVOMA_SCAN_X86)
  return processorHasAvx2() ? ScanWay::avx2 : ScanWay::sse2;
#else
  return ScanWay::portable;
#endif
}

const ChunkScanner& scannerOf(ScanWay way) {
  switch (way) {
#if defined(KELVOMA_SCAN_X86)
    case ScanWay::avx2:
      return kAvx2Scanner;
    case ScanWay::sse2:
      return kSse2Scanner;
#endif
    default:
      return kPortableScanner;
  }
}

ScanWay chosenWay = bestScanWay();

}  // namespace

ChunkScanner chosenScanner = scannerOf(chosenWay);

bool scanWayAvailable(ScanWay way) {
  switch (way) {
    case ScanWay::portable:
      return true;
#if defined(KELVOMA_SCAN_X86)
    case ScanWay::sse2:
      return true;
    case ScanWay::avx2:
      return processorHasAvx2();
#endif
    default:
      return false;
  }
}

void chooseScanWay(ScanWay way) {
  if (!scanWayAvailable(way)) return;
  chosenWay = way;
  chosenScanner = scannerOf(way);
}

ScanWay scanWay() { return chosenWay; }

}  // namespace kelvoma
