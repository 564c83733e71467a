/* The Ogg Vorbis decoder the Ogg player uses: Tremor, the integer decoder, behind a few functions of
 * our own. Tremor defines the same symbols as the reference Vorbis library (vorbis_info_init, ov_read,
 * ...), which the tests and the benchmark link to make and decode their fixtures; so Tremor is linked
 * into one object whose only global symbols are these functions (see CMakeLists.txt), and nothing of
 * it can bind to the other library or the other library to it.
 *
 * The state is the decoder's own record, in a block of trovela_vorbis_state_size bytes the caller
 * provides (8-byte aligned). Results as Tremor's: 0 on success, negative on errors.
 *
 * Decoded setup headers (the codebooks) are kept between streams and shared by decoders of any
 * thread: the prompts of a voice share one setup, whose building costs a third of a short prompt's
 * decoding. A stream uses a kept setup only when its identification and setup headers are the same
 * bytes. */
#ifndef TROVELA_SPEECH_VORBIS_DECODER_H
#define TROVELA_SPEECH_VORBIS_DECODER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The stream is read from start to end, never sought: a prompt is played once through, and opening a
 * seekable stream would first scan it for its length. */
typedef struct TrovelaVorbisCallbacks {
    size_t (*read)(void* buffer, size_t size, size_t count, void* source);
} TrovelaVorbisCallbacks;

size_t trovela_vorbis_state_size(void);
/* Opens the stream read through the callbacks; on failure the state holds nothing to clear. */
int trovela_vorbis_open(void* state, void* source, const TrovelaVorbisCallbacks* callbacks);
/* The first logical stream's channel count and sample rate; 0 when known. */
int trovela_vorbis_info(void* state, int* channels, long* rate);
/* Up to length bytes of 16-bit little-endian PCM, channels interleaved: the bytes written, 0 at the
 * end of the stream, negative for a hole or a bad packet (decoding may go on). */
long trovela_vorbis_read(void* state, char* buffer, int length);
void trovela_vorbis_clear(void* state);

#ifdef __cplusplus
}
#endif

#endif
