// The text face in a page: the one the site carries, cut to the characters
// the game draws, whatever family the game names.
#include "platform/browser_web.h"
#include "platform/text_face.h"

bool FindTextFace(const std::string&, FoundFace* found) {
    found->path = kSiteFacePath;
    found->index = 0;
    found->family = kSiteFaceFamily;
    return true;
}
