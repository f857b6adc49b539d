/*
 * Turns a back request into a backwards slide to previousScreen, as long as a Slideshow exists.
 */
#include "Lanternfig/UI/Slide.h"

#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Slideshow.h"

namespace Lanternfig::UI {

void Slide::OnBack() {
    LANTERNFIG_TRACE();
    if (Slideshow* slideshow = Slideshow::Instance()) {
        slideshow->NextSlide(previousScreen, true);
    }
}

} // namespace Lanternfig::UI
