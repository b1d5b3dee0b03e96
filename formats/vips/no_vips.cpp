// A build without libvips: BMP only, and a clear refusal for every other format.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "formats/errors.h"
#include "formats/vips/vips_module.h"

namespace detint::formats {

namespace {

[[noreturn]] void Refuse() {
  throw EFormatError(Tr("this detint-cli was built without libvips and reads and writes BMP pictures only"));
}

// Nothing to start or to set; no picture read, written or passed over. Passes are never opened, so
// that a picture is read whole and refused there.
const TVipsModule kNoVips{
    [] {},
    [](int) {},
    [](const TReadLimits&) {},
    [](int, TReadFormat) -> TSampleRaster { Refuse(); },
    [](const std::vector<std::uint8_t>&) -> TSampleRaster { Refuse(); },
    [](const TSampleRaster&, TFileFormat, int) -> std::vector<std::uint8_t> { Refuse(); },
    [](int, TReadFormat) -> std::optional<TFilePasses> { return std::nullopt; },
    [](std::shared_ptr<const std::vector<std::uint8_t>>, TReadFormat) -> std::optional<TFilePasses> {
      return std::nullopt;
    },
    [](TVipsPasses&, const TWriteGuess&) -> std::array<std::vector<std::uint64_t>, 3> { Refuse(); },
    [](const TVipsPasses&, const std::array<std::vector<std::uint16_t>, 3>&, const std::vector<std::uint16_t>*, int,
       TFileFormat, int, int, const TWrittenLight&) { Refuse(); },
    [](const TVipsPasses&) { Refuse(); },
    [](TVipsPasses&, const TRowVisitor&) { Refuse(); },
    [](TVipsPasses&, const TRectVisitor&) -> bool { Refuse(); },
};

}  // namespace

const TVipsModule& NoVipsModule() { return kNoVips; }

}  // namespace detint::formats
