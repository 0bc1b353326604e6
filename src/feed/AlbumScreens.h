#pragma once

// The class album's screens in the screen registry: the discover tab opens
// "LQClassPhotoViewController" by name. Also loads the album's pictures.
void registerAlbumScreens();
