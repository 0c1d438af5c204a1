// The choice of the search of chunk_scan.h: the best instruction-set variant the processor has,
// or the one a test or benchmark asks for.
#include "picker/chunk_scan.h"
#include "picker/chunk_scan_search.h"

namespace kelvoma {
namespace {

#if defined(KELVOMA_SCAN_X86)
bool processorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("popcnt");
}
#endif

InstructionSetVariant bestScanVariant() {
#if defined(KELVOMA_SCAN_X86)
  return processorHasAvx2() ? InstructionSetVariant::avx2 : InstructionSetVariant::sse2;
#else
  return InstructionSetVariant::portable;
#endif
}

const ChunkScanner& scannerOf(InstructionSetVariant variant) {
  switch (variant) {
#if defined(KELVOMA_SCAN_X86)
    case InstructionSetVariant::avx2:
      return kAvx2Scanner;
    case InstructionSetVariant::sse2:
      return kSse2Scanner;
#endif
    default:
      return kPortableScanner;
  }
}

InstructionSetVariant chosenVariant = bestScanVariant();

}  // namespace

ChunkScanner chosenScanner = scannerOf(chosenVariant);

bool scanVariantAvailable(InstructionSetVariant variant) {
  if (variant == InstructionSetVariant::portable) return true;
#if defined(KELVOMA_SCAN_X86)
  if (variant == InstructionSetVariant::sse2) return true;  // every x86-64 processor has it
  if (variant == InstructionSetVariant::avx2) return processorHasAvx2();
#endif
  return false;
}

void chooseScanVariant(InstructionSetVariant variant) {
  if (!scanVariantAvailable(variant)) return;
  chosenVariant = variant;
  chosenScanner = scannerOf(variant);
}

InstructionSetVariant scanVariant() { return chosenVariant; }

}  // namespace kelvoma
