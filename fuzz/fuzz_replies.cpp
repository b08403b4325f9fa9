// The Vireo's replies as they arrive: any input reports through the frame
// link, one report or accumulated over several, and every reply reader on
// what was decoded. Nothing reads past a report or the decoder's buffer, and
// a reply judged good really carries the code asked for and a matching FCS.
//
// The input: a code byte, then reports, each a length byte and that many
// bytes (at most 64). A fake hidapi below hands them to the link.
#include "vireo/framelink.h"
#include "vireo/records.h"

#include <hidapi/hidapi.h>

#include <cstdlib>
#include <cstring>

namespace {
const uint8_t *input = nullptr;
size_t inputLeft = 0;
uint8_t fakeHandle;

int nextReport(unsigned char *buffer, size_t length)
{
    if (inputLeft == 0)
        return 0;
    size_t take = std::min<size_t>(input[0], frame::ReportSize);
    take = std::min({take, inputLeft - 1, length});
    std::memset(buffer, 0, length);
    std::memcpy(buffer, input + 1, take);
    input += 1 + take;
    inputLeft -= 1 + take;
    return take == 0 ? -1 : int(take);
}
} // namespace

extern "C" {
int hid_init()
{
    return 0;
}
int hid_exit()
{
    return 0;
}
hid_device *hid_open(unsigned short, unsigned short, const wchar_t *)
{
    return reinterpret_cast<hid_device *>(&fakeHandle);
}
hid_device *hid_open_path(const char *)
{
    return reinterpret_cast<hid_device *>(&fakeHandle);
}
hid_device_info *hid_enumerate(unsigned short, unsigned short)
{
    return nullptr;
}
void hid_free_enumeration(hid_device_info *) {}
void hid_close(hid_device *) {}
int hid_set_nonblocking(hid_device *, int)
{
    return 0;
}
int hid_write(hid_device *, const unsigned char *, size_t length)
{
    return int(length);
}
int hid_read(hid_device *, unsigned char *buffer, size_t length)
{
    return nextReport(buffer, length);
}
int hid_read_timeout(hid_device *, unsigned char *buffer, size_t length, int)
{
    return nextReport(buffer, length);
}
}

static void readAll(const uint8_t *reply, int length)
{
    VireoRecords::firmwareVersion(reply, length);
    VireoRecords::checksumText(reply, length);
    VireoRecords::rollingCodeText(reply, length);
    VireoRecords::serialNumberText(reply, length);
    VireoRecords::eepromDumpText(reply, length);
    if (auto block = VireoRecords::flashBlock(reply, length); block && block->data.size() != 256)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t code = data[0];
    const bool accumulate = data[1] & 1;
    input = data + 2;
    inputLeft = size - 2;

    static FrameLink link;
    static HidHandle device = HidDevice::open();
    link.setDevice(device);
    link.clearAccumulation();

    while (inputLeft > 0) {
        const ReplyResult result =
            accumulate ? link.readReplyAccumulated(code, 0) : link.readReply(code, 0);
        const frame::FrameDecoder &reply = link.reply();
        if (reply.length < 0 || reply.length > frame::FrameDecoder::Capacity)
            std::abort();
        if (result == ReplyOk && (reply.buffer[0] != code || !reply.fcsMatches()))
            std::abort();
        readAll(reply.buffer, reply.length);
    }
    // The readers take raw bytes too: they check the length they are given.
    readAll(data, int(size));
    return 0;
}
