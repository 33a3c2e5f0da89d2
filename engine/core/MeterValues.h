#pragma once

namespace tarsine
{

// Gains of the limiter's and the leveller's gain-reduction meters (each in
// [-0.0001, 1]), from the limiter's two averaged divisors and the leveller's meter value.
double limiterMeterGain(const double (&divisor)[2]);
// limiterMeterGain of each of count pairs of divisors, into gains.
void limiterMeterGains(const double (*divisor)[2], int count, double* gains);
double levelerMeterGain(double levelerMeterValue);

// A meter gain in decibels (at most 0 dB; -infinity for 0, not a number below 0).
double meterGainToDb(double meterGain);

// The same readings in decibels.
double limiterGainReductionDb(const double (&divisor)[2]);
double levelerGainReductionDb(double levelerMeterValue);

} // namespace tarsine
