/*
 * Turns the parameter table into the host's parameter layout, one float or bool parameter per
 * table row, with the ID string used as both ID and name.
 */
#include "processor/ParameterLayout.h"
#include "processor/ParameterTable.h"

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> created;
    // Rises with the row, so driveRow gets hint 1 and monoBassRow (15) gets 16; moving a row
    // changes the hint the host sees.
    int versionHint = 1;

    for (int row = 0; row < numParameters; ++row, ++versionHint)
    {
        const juce::ParameterID id { parameterIds[row], versionHint };

        // A row of any other kind adds nothing; codecRow is a float ranged 0 to 3 in steps of 1.
        if (parameterTypes[row] == parameterKindFloat)
            created.push_back (std::make_unique<juce::AudioParameterFloat> (id, parameterIds[row],
                                                                            parameterRanges[row],
                                                                            parameterDefaults[row]));
        else if (parameterTypes[row] == parameterKindBool)
            created.push_back (std::make_unique<juce::AudioParameterBool> (id, parameterIds[row],
                                                                           parameterDefaults[row] != 0.0f));
    }

    // The layout moves each unique_ptr out of the vector and owns the parameters.
    return { created.begin(), created.end() };
}
