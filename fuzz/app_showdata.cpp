// The show-data checks and builders on one input split into "export.dat"
// and "elements.dat" bytes. Header: a mode byte, the split point, and a
// first record and count for one more path pair. In mode 1 the export bytes
// overlay the letter block of an otherwise plain 6,600-record file, so short
// inputs reach the letter checks. The builders run whether or not the checks
// pass; data the checks pass must build every path.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/show_data.h"

namespace {

uint32_t read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 13;
  if (size < kHeader) return 0;
  const bool overlay = data[0] & 1;
  const uint8_t* rest = data + kHeader;
  size_t restSize = size - kHeader;
  size_t split = read32(data + 1) % (restSize + 1);
  int32_t first = int32_t(read32(data + 5)), count = int32_t(read32(data + 9));

  std::vector<track_record_t> records;
  if (overlay) {
    records.assign(size_t(kExportMinRecords), track_record_t{1, 1, 1, 1, 1, 1});
    size_t bytes = std::min(split, size_t(kExportMinRecords - kLetterFirstRecord) * sizeof(track_record_t));
    std::memcpy(records.data() + kLetterFirstRecord, rest, bytes);
  } else {
    records.resize(split / sizeof(track_record_t));
    if (!records.empty()) std::memcpy(records.data(), rest, records.size() * sizeof(track_record_t));
  }
  std::vector<int32_t> counts(size_t(kSliceCount), 0);
  std::memcpy(counts.data(), rest + split, std::min(restSize - split, kElementsFileBytes));

  bool exportOk = checkExportData(records).empty();
  bool countsOk = checkSliceCounts(counts).empty();

  for (int32_t k = 0; k < kPathPairCount; ++k) buildPathPair(records, kPathPairSpans[k].first, kPathPairSpans[k].count, k);
  buildPathPair(records, first, count, 0);
  std::vector<point_path_t> letters(static_cast<size_t>(kLetterCountAll));
  buildLetterPaths(records, letters);
  for (const point_path_t& path : letters) {
    if (exportOk && path.count < 2) __builtin_trap();
    for (float t : {-1.f, 0.f, 0.5f, 1.5f, float(path.count) - 1.5f, 1e9f}) pathEvaluate(path, t);
  }
  for (float t : {0.f, 2.5f, 1e9f}) pathEvaluate(pathsA[0], t);
  // The centres of the first slices only: each counted point is summed, and
  // all 501 slices would slow every run down to a few hundred a second.
  constexpr size_t kCentred = 16;
  buildSliceCentres(std::span(tunnelSlices, kCentred), counts, sliceCentres);
  if (countsOk)
    for (size_t i = 0; i < kCentred; ++i)
      if (sliceCentres[i].x != -255 || sliceCentres[i].y != -255) __builtin_trap();
  // Every run frees what it took, so libFuzzer's leak check has no reason
  // to scan the 13 MiB of tunnel variables after each run.
  for (int32_t k = 0; k < kPathPairCount; ++k) pathsA[k] = pathsB[k] = {};
  return 0;
}
