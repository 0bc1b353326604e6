// The opencore-amr functions of the voice codec, passed on to the library
// opened with the first voice message recorded or played (see
// DeferredLibrary).
#include "platform/foundation/DeferredLibrary.h"

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

namespace {

platform::DeferredLibrary amr("libopencore-amrnb.so.0");

} // namespace

#define AMR(name) PLATFORM_DEFERRED_CALL(amr, name)

void *Decoder_Interface_init(void) { return AMR(Decoder_Interface_init)(); }
void Decoder_Interface_exit(void *state) { AMR(Decoder_Interface_exit)(state); }
void Decoder_Interface_Decode(void *state, const unsigned char *in, short *out, int bfi)
{
    AMR(Decoder_Interface_Decode)(state, in, out, bfi);
}

void *Encoder_Interface_init(int dtx) { return AMR(Encoder_Interface_init)(dtx); }
void Encoder_Interface_exit(void *state) { AMR(Encoder_Interface_exit)(state); }
int Encoder_Interface_Encode(void *state, enum Mode mode, const short *speech, unsigned char *out, int forceSpeech)
{
    return AMR(Encoder_Interface_Encode)(state, mode, speech, out, forceSpeech);
}
