// Media keys: a consumer control (HID Usage Tables, Consumer page 0x0C) on the board's HID
// interface, in report 3 of its own beside Keyboard's and Mouse's. Its report is one usage, the
// key held (0 for none): press() holds one, release() lets it go, write() does both.
#pragma once
#include <HID.h>
#include <stdint.h>

#if !defined(_USING_HID)
#error "MediaKeys needs a core with the HID library"
#endif

// Consumer page usages.
#define MEDIA_PLAY_PAUSE 0x00CD
#define MEDIA_NEXT 0x00B5
#define MEDIA_PREVIOUS 0x00B6
#define MEDIA_STOP 0x00B7
#define MEDIA_MUTE 0x00E2
#define MEDIA_VOLUME_UP 0x00E9
#define MEDIA_VOLUME_DOWN 0x00EA

class MediaKeys_ {
 public:
  MediaKeys_();
  void press(uint16_t usage);
  void release();
  void write(uint16_t usage);
};

extern MediaKeys_ MediaKeys;
