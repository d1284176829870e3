#include "sources/brief/source_details_brief.h"

SourceDetailsBrief::SourceDetailsBrief(SourceDetailsBriefParams params, QWidget* parent)
    : QWidget(parent)
    , m_params(std::move(params))
{ }

SourceDetailsBrief::~SourceDetailsBrief() = default;

void SourceDetailsBrief::setParams(SourceDetailsBriefParams params)
{
    m_params = std::move(params);
}
