#include "processor/TarsineR7AudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TarsineR7AudioProcessor(); }
