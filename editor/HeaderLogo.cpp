#include "editor/HeaderLogo.h"

#include "BinaryData.h"

// Parses the embedded logo data into a new drawable on each call; the caller owns the result.
std::unique_ptr<juce::Drawable> createHeaderLogo()
{
    return juce::Drawable::createFromImageData (BinaryData::HeaderLogo_svg,
                                                static_cast<size_t> (BinaryData::HeaderLogo_svgSize));
}
