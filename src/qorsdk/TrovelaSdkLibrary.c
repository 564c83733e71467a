/* libtrovelasdk: the SDK's exports come whole from the libraries linked into it. */
