#pragma once

// The short-video screens in the registry: "LQSmall2BigPlayerViewController"
// (argument "videoModel": an LQSmallVideoModel, or "videoUrl": a local
// file, with "firstImageUrlPath") and "LQVideoCaptureViewController".
void registerVideoScreens();
// Lends the shell the short-video cache's count and clearing.
void installVideoCache();
