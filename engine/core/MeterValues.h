#pragma once

// Gain reductions in dB (each at most 0 dB) of the limiter, from its two averaged
// divisors, and of the leveller, from its meter value.
double limiterGainReductionDb(const double (&divisor)[2]);
double levelerGainReductionDb(double levelerMeterValue);
