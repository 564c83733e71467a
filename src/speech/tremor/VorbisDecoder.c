#include "VorbisDecoder.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <tremor/ivorbiscodec.h>

/* Bytes asked of the source at a time. */
#define READ_BYTES 4096
/* A Vorbis identification header is 30 bytes; anything longer is not one we can key the cache by. */
#define MAX_ID_BYTES 64
/* Decoded setups kept between streams. Every prompt of a voice comes from the same encoder with the
 * same settings, so its codebooks are the same; building them is a third of a short prompt's decoding. */
#define SETUP_SLOTS 2
/* The decoder's fixed-point samples carry 9 bits below 16-bit PCM. */
#define SAMPLE_SHIFT 9

/* A stream's decoded identification and setup headers, shared read-only by every decoder that uses
 * them (the decoding reads the codebooks and modes and never writes them). */
typedef struct Setup {
    vorbis_info info;
    unsigned char id[MAX_ID_BYTES];
    long idBytes;
    unsigned char* setup;
    long setupBytes;
    int users;
    int cached;
    unsigned long lastUse;
} Setup;

static pthread_mutex_t g_setupLock = PTHREAD_MUTEX_INITIALIZER;
static Setup* g_setups[SETUP_SLOTS];
static unsigned long g_useClock;

static void FreeSetup(Setup* setup) {
    vorbis_info_clear(&setup->info);
    free(setup->setup);
    free(setup);
}

/* The cached setup of these two headers, taken for use, or NULL. */
static Setup* TakeCachedSetup(const unsigned char* id, long idBytes, const ogg_packet* setupPacket) {
    Setup* found = NULL;
    pthread_mutex_lock(&g_setupLock);
    for (int i = 0; i < SETUP_SLOTS && found == NULL; ++i) {
        Setup* s = g_setups[i];
        if (s != NULL && s->idBytes == idBytes && s->setupBytes == setupPacket->bytes &&
            memcmp(s->id, id, (size_t)idBytes) == 0 &&
            memcmp(s->setup, setupPacket->packet, (size_t)s->setupBytes) == 0)
            found = s;
    }
    if (found != NULL) {
        ++found->users;
        found->lastUse = ++g_useClock;
    }
    pthread_mutex_unlock(&g_setupLock);
    return found;
}

/* Keeps a freshly decoded setup for later streams, in a free slot or in place of the least recently
 * used one nobody is decoding with; when every slot is in use it stays the one decoder's own. */
static void OfferSetup(Setup* setup) {
    Setup* evicted = NULL;
    pthread_mutex_lock(&g_setupLock);
    int slot = -1;
    for (int i = 0; i < SETUP_SLOTS; ++i) {
        Setup* s = g_setups[i];
        if (s == NULL) {
            slot = i;
            break;
        }
        if (s->users == 0 && (slot < 0 || s->lastUse < g_setups[slot]->lastUse)) slot = i;
    }
    if (slot >= 0) {
        evicted = g_setups[slot];
        g_setups[slot] = setup;
        setup->cached = 1;
        setup->lastUse = ++g_useClock;
    }
    pthread_mutex_unlock(&g_setupLock);
    if (evicted != NULL) FreeSetup(evicted);
}

static void ReleaseSetup(Setup* setup) {
    if (setup == NULL) return;
    pthread_mutex_lock(&g_setupLock);
    const int own = !setup->cached;
    --setup->users;
    pthread_mutex_unlock(&g_setupLock);
    if (own) FreeSetup(setup);
}

typedef struct Decoder {
    TrovelaVorbisCallbacks callbacks;
    void* source;
    ogg_sync_state sync;
    ogg_stream_state stream;
    int streamReady;
    Setup* setup;
    vorbis_dsp_state dsp;
    vorbis_block block;
    int dspReady;
    int endOfData;
} Decoder;

size_t trovela_vorbis_state_size(void) {
    return sizeof(Decoder);
}

/* Reads more of the source into the page sync; 0 at its end. */
static long ReadMore(Decoder* d) {
    char* buffer = ogg_sync_buffer(&d->sync, READ_BYTES);
    if (buffer == NULL) return 0;
    const size_t got = d->callbacks.read(buffer, 1, READ_BYTES, d->source);
    ogg_sync_wrote(&d->sync, (long)got);
    return (long)got;
}

/* The next whole page; 0 at the end of the data (damaged bytes between pages are skipped). */
static int NextPage(Decoder* d, ogg_page* page) {
    for (;;) {
        const int r = ogg_sync_pageout(&d->sync, page);
        if (r > 0) return 1;
        if (r == 0 && ReadMore(d) == 0) return 0;
    }
}

/* The next packet of the current stream: 1, 0 at the end of the data, OV_HOLE for a gap. */
static int NextPacket(Decoder* d, ogg_packet* packet) {
    for (;;) {
        const int r = ogg_stream_packetout(&d->stream, packet);
        if (r > 0) return 1;
        if (r < 0) return OV_HOLE;
        ogg_page page;
        do {
            if (!NextPage(d, &page)) return 0;
        } while (ogg_page_serialno(&page) != d->stream.serialno);
        ogg_stream_pagein(&d->stream, &page);
    }
}

static void EndLink(Decoder* d) {
    if (d->dspReady) {
        vorbis_block_clear(&d->block);
        vorbis_dsp_clear(&d->dsp);
        d->dspReady = 0;
    }
    ReleaseSetup(d->setup);
    d->setup = NULL;
    if (d->streamReady) ogg_stream_clear(&d->stream);
    d->streamReady = 0;
}

/* Reads the three headers of the logical stream whose first page is given (or the first stream of the
 * data when none is) and makes the decoder ready for its audio; streams that are not Vorbis are passed
 * over. The setup header is decoded only when no cached setup has the same two headers. */
static int StartLink(Decoder* d, ogg_page* first) {
    ogg_page page;
    ogg_packet packet;
    for (;;) {
        if (first != NULL) {
            page = *first;
            first = NULL;
        } else if (!NextPage(d, &page)) {
            return OV_ENOTVORBIS;
        }
        if (!ogg_page_bos(&page)) continue;
        ogg_stream_init(&d->stream, ogg_page_serialno(&page));
        d->streamReady = 1;
        ogg_stream_pagein(&d->stream, &page);
        if (NextPacket(d, &packet) == 1 && vorbis_synthesis_idheader(&packet)) break;
        ogg_stream_clear(&d->stream);
        d->streamReady = 0;
    }
    if (packet.bytes > MAX_ID_BYTES) return OV_EBADHEADER;
    unsigned char id[MAX_ID_BYTES];
    const long idBytes = packet.bytes;
    memcpy(id, packet.packet, (size_t)idBytes);

    vorbis_info info;
    vorbis_comment comment;
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    int r = vorbis_synthesis_headerin(&info, &comment, &packet);
    if (r == 0)
        r = NextPacket(d, &packet) == 1 ? vorbis_synthesis_headerin(&info, &comment, &packet) : OV_EBADHEADER;
    if (r == 0 && NextPacket(d, &packet) != 1) r = OV_EBADHEADER;
    if (r == 0) {
        d->setup = TakeCachedSetup(id, idBytes, &packet);
        if (d->setup == NULL) {
            r = vorbis_synthesis_headerin(&info, &comment, &packet);
            Setup* made = r == 0 ? (Setup*)calloc(1, sizeof(Setup)) : NULL;
            unsigned char* bytes = made != NULL ? (unsigned char*)malloc((size_t)packet.bytes) : NULL;
            if (r == 0 && bytes == NULL) {
                free(made);
                r = OV_EFAULT;
            }
            if (r == 0) {
                made->info = info; // the decoded setup moves into the record
                vorbis_info_init(&info);
                memcpy(made->id, id, (size_t)idBytes);
                made->idBytes = idBytes;
                memcpy(bytes, packet.packet, (size_t)packet.bytes);
                made->setup = bytes;
                made->setupBytes = packet.bytes;
                made->users = 1;
                d->setup = made;
                // The first decoder of a setup builds its codebooks into it, so only then may others
                // share it.
                if (vorbis_synthesis_init(&d->dsp, &made->info) == 0) {
                    d->dspReady = 1;
                    OfferSetup(made);
                } else {
                    r = OV_EBADHEADER;
                }
            }
        }
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    if (r != 0) return r < 0 ? r : OV_EBADHEADER;
    if (!d->dspReady && vorbis_synthesis_init(&d->dsp, &d->setup->info) != 0) return OV_EBADHEADER;
    vorbis_block_init(&d->dsp, &d->block);
    d->dspReady = 1;
    return 0;
}

int trovela_vorbis_open(void* state, void* source, const TrovelaVorbisCallbacks* callbacks) {
    Decoder* d = (Decoder*)state;
    memset(d, 0, sizeof *d);
    d->callbacks = *callbacks;
    d->source = source;
    ogg_sync_init(&d->sync);
    const int r = StartLink(d, NULL);
    if (r != 0) {
        EndLink(d);
        ogg_sync_clear(&d->sync);
    }
    return r;
}

int trovela_vorbis_info(void* state, int* channels, long* rate) {
    const Decoder* d = (const Decoder*)state;
    if (d->setup == NULL) return -1;
    *channels = d->setup->info.channels;
    *rate = d->setup->info.rate;
    return 0;
}

long trovela_vorbis_read(void* state, char* buffer, int length) {
    Decoder* d = (Decoder*)state;
    for (;;) {
        if (!d->dspReady) return 0;
        // A chained stream's links may differ in their channels.
        const int channels = d->setup->info.channels;
        const int frameBytes = 2 * channels;
        if (length < frameBytes) return OV_EINVAL;
        ogg_int32_t** pcm;
        const int available = vorbis_synthesis_pcmout(&d->dsp, &pcm);
        if (available > 0) {
            int frames = length / frameBytes;
            if (frames > available) frames = available;
            int16_t* out = (int16_t*)(void*)buffer;
            for (int c = 0; c < channels; ++c) {
                const ogg_int32_t* in = pcm[c];
                int16_t* to = out + c;
                for (int i = 0; i < frames; ++i) {
                    ogg_int32_t v = in[i] >> SAMPLE_SHIFT;
                    if (v > 32767) v = 32767;
                    if (v < -32768) v = -32768;
                    *to = (int16_t)v;
                    to += channels;
                }
            }
            vorbis_synthesis_read(&d->dsp, frames);
            return (long)frames * frameBytes;
        }
        if (d->endOfData) return 0;
        ogg_packet packet;
        const int r = ogg_stream_packetout(&d->stream, &packet);
        if (r < 0) return OV_HOLE;
        if (r > 0) {
            // A packet that does not decode is passed over, as a player must.
            if (vorbis_synthesis(&d->block, &packet) == 0) vorbis_synthesis_blockin(&d->dsp, &d->block);
            continue;
        }
        ogg_page page;
        if (!NextPage(d, &page)) {
            d->endOfData = 1;
            continue;
        }
        if (ogg_page_bos(&page)) {
            // The next link of a chained stream (which may reuse the last one's serial number).
            EndLink(d);
            if (StartLink(d, &page) != 0) {
                d->endOfData = 1;
                return OV_EBADLINK;
            }
        } else if (ogg_page_serialno(&page) == d->stream.serialno) {
            ogg_stream_pagein(&d->stream, &page);
        }
    }
}

void trovela_vorbis_clear(void* state) {
    Decoder* d = (Decoder*)state;
    EndLink(d);
    ogg_sync_clear(&d->sync);
}
