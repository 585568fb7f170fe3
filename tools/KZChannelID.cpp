/*
 * Formats packed channel identifiers as decimal text, six to a line.
 */
#include "KZChannelID.h"

#include <boost/lexical_cast.hpp>

namespace Korvo {

void vectorToString(std::string &text, const std::vector<KZChannelID> &ids) {
    for (size_t i = 0; i < ids.size(); ++i) {
        const std::uint32_t id = ids[i].channelID();
        text += id ? " " + boost::lexical_cast<std::string>(id) : std::string(" 0000000");
        // Seven identifiers give one break, after the sixth.
        if ((i + 1) % 6 == 0) text += " \n";
    }
}

} // namespace Korvo
