#pragma once

// The recorded-lesson and replay pages, opened by class name with the
// lesson's inputs ("recordId", "recordPhoto", "videourl"; "liveId").
void registerLessonScreens();
