// Packed 32-bit channel identifier of the PX readout map.
#ifndef CXW_TOOLS_KZCHANNELID_H
#define CXW_TOOLS_KZCHANNELID_H

#include <cstdint>
#include <string>
#include <vector>

#include <boost/pool/singleton_pool.hpp>

namespace Korvo {

// Fields from the most significant bit down: kind (9 bits), station (2),
// layer (3), region (3), hybrid (5), channel (10).  The fields are added
// without masking, so a value too wide for its field carries into the
// fields above it.
class KZChannelID {
  public:
    // Class-wide pool of identifier-sized chunks; nothing allocates from it.
    typedef boost::singleton_pool<KZChannelID, sizeof(std::uint32_t)> Pool;

    KZChannelID(std::uint32_t kind, std::uint32_t station, std::uint32_t layer,
                std::uint32_t region, std::uint32_t hybrid, std::uint32_t channel)
        : id_(kind * (1u << 23) + station * (1u << 21) + layer * (1u << 18) + region * (1u << 15) +
              hybrid * (1u << 10) + channel) {}

    std::uint32_t channelID() const { return id_; }

  private:
    std::uint32_t id_;
};

static_assert(sizeof(KZChannelID) == sizeof(std::uint32_t), "one packed word");

// Appends the text of ids to text: each entry is a space and its value in
// decimal, " 0000000" for the value 0; every sixth entry is followed by
// " \n".
void vectorToString(std::string &text, const std::vector<KZChannelID> &ids);

} // namespace Korvo

#endif
