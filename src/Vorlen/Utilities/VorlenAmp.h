#pragma once
// The optional native transform accelerator. No such library exists on this platform, so it is
// never available and every transform takes the built-in path; the switches remain so callers that
// test them keep working.
namespace Vorlen::Utilities::VorlenAmp {

// False while Bypass is set, and false here in any case (there is no accelerator to load).
bool Available();
bool Bypass();
// Setting Bypass forgets any cached availability answer.
void SetBypass(bool bypass);
// Whether the built-in transform uses its scalar butterfly. The built-in transform is vectorised
// here (SSE2, or AVX2 when the processor has it); both forms give bit-identical results.
bool UseScalarPath();

} // namespace Vorlen::Utilities::VorlenAmp
