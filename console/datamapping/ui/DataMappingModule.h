#pragma once
// The data-mapping module's place in the console: the "Data Mapping" view
// (CRules) for the navigation tree, and the module hooks isFieldMapped and
// chooseResultStream. Called once at start-up. GUI thread only.

namespace DataMappingModule {
void Install();
}
