#pragma once

namespace tarsine
{

// The block stages come in two compiled forms with the same arithmetic: one for the
// baseline x86-64 instruction set and one for processors with AVX. The AVX form runs where
// the processor has it, unless the baseline form is asked for (tests use this to check both
// forms give the same bits on a machine with AVX).
bool avxFormsInUse();
void requireBaselineForms(bool baselineOnly);

} // namespace tarsine
