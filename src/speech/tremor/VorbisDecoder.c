#include "VorbisDecoder.h"

#include <tremor/ivorbisfile.h>

size_t trovela_vorbis_state_size(void) {
    return sizeof(OggVorbis_File);
}

int trovela_vorbis_open(void* state, void* source, const TrovelaVorbisCallbacks* callbacks) {
    ov_callbacks tremor;
    tremor.read_func = callbacks->read;
    tremor.seek_func = callbacks->seek;
    tremor.close_func = callbacks->close;
    tremor.tell_func = callbacks->tell;
    return ov_open_callbacks(source, (OggVorbis_File*)state, NULL, 0, tremor);
}

int trovela_vorbis_info(void* state, int* channels, long* rate) {
    vorbis_info* info = ov_info((OggVorbis_File*)state, -1);
    if (info == NULL) return -1;
    *channels = info->channels;
    *rate = info->rate;
    return 0;
}

long trovela_vorbis_read(void* state, char* buffer, int length) {
    int bitstream = 0;
    return ov_read((OggVorbis_File*)state, buffer, length, &bitstream);
}

void trovela_vorbis_clear(void* state) {
    ov_clear((OggVorbis_File*)state);
}
