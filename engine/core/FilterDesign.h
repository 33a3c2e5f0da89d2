#pragma once

namespace tarsine
{

// Low-pass / high-pass branch pairs for crossovers: four second-order sections
// per branch and the polarity of the high branch that makes low + polarity*high
// an all-pass. Even orders give Linkwitz-Riley pairs, odd orders Butterworth.
struct SlopeFilterDesign
{
    static constexpr int numSections = 4;

    double lowNumerators[numSections][3] {};
    double lowDenominators[numSections][3] {};
    double highNumerators[numSections][3] {};
    double highDenominators[numSections][3] {};
    double polarity = 0.0;
};

void designSlopeFilter(SlopeFilterDesign& design, double frequency, double order, double sampleRate);

// Ascending sort that keeps equal values in order and puts NaN last; origin[i]
// is the 1-based position of the value that came to sorted position i.
void sortThreeWithIndex(const double (&values)[3], double (&sorted)[3], int (&origin)[3]);

struct CrossoverFilter;

// Every section to identity, polarities to 0, then the stages are designed.
void designCrossoverBands(CrossoverFilter& crossover);

// Designs stage 2, then 1, then 3 from the design record.
void designCrossoverStages(CrossoverFilter& crossover);

// Clears every filter state, then designs the stages.
void resetCrossoverStates(CrossoverFilter& crossover);

// Sorts and limits the tunables into the design record, then designs the stages.
void prepareCrossoverDesign(CrossoverFilter& crossover);

} // namespace tarsine
