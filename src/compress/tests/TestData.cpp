#include "TestData.h"

#include <zlib.h>

namespace compresstest {

Bytes FromString(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes ZlibDeflate(const Bytes& in, int level, int strategy) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
    Bytes out(deflateBound(&z, in.size()) + 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

bool ZlibInflate(const uint8_t* stream, size_t length, size_t limit, Bytes& out) {
    z_stream z{};
    inflateInit2(&z, -15);
    out.assign(limit + 1, 0);
    z.next_in = const_cast<Bytef*>(stream);
    z.avail_in = static_cast<uInt>(length);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return r == Z_STREAM_END && out.size() <= limit;
}

Bytes Framed(uint16_t method, const Bytes& stream) {
    Bytes b = {static_cast<uint8_t>(method), static_cast<uint8_t>(method >> 8), 0, 0, 0, 0};
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

} // namespace compresstest
