// The same calls written through each output channel of the writer: a
// sender, a standard I/O stream (a temporary file read back) and memory.
#ifndef CXW_TESTS_SUPPORT_CHANNELS_H
#define CXW_TESTS_SUPPORT_CHANNELS_H

#include <functional>
#include <string>
#include <vector>

#include "cxw/cxw.h"

namespace cxwtest {

enum class Channel { Sender, Stream, Memory };
const std::vector<Channel> kAllChannels = {Channel::Sender, Channel::Stream, Channel::Memory};
const char *channelName(Channel c);

struct ChannelRun {
    std::string out; // the document's bytes
    cxwStatus start = CXW_SUCCESS;
    cxwStatus end = CXW_SUCCESS; // of cxwEndDocument (and of taking a memory document)
};

// On a new writer: prepare(w) (when given) before the document, then the
// document is started on channel c, body(w) makes its calls, and the document
// is ended and its bytes collected.
ChannelRun writeThrough(Channel c, const std::function<void(cxwWriter)> &body,
                        const std::function<void(cxwWriter)> &prepare = nullptr);

} // namespace cxwtest

#endif
