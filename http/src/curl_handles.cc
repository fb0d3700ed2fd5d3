#include "curl_handles.h"

#include <cstring>

#include "text/storage.h"

namespace ch {

void HeaderList::Append(const char* line) {
  curl_slist* head = curl_slist_append(head_.get(), line);
  if (head == nullptr) {
    DieOutOfMemory(std::strlen(line) + sizeof(curl_slist));
  }
  // curl_slist_append returns the same head once the list is not empty.
  head_.release();
  head_.reset(head);
}

}  // namespace ch
