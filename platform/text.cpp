// The text face: the name the game asks for, kept until the platform makes
// the face at start-up.
#include "platform/internal.h"
#include "platform/platform.h"

int SetTextFace(const char* face, int) {
    platform.textFace = face != nullptr ? face : "";
    return 0;
}
