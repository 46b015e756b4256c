// What a program (the main program, the headless host) installs once at start, before the first
// task is added: the task model's naming hooks and the bodies of the worker threads. Code that
// owns a thread body or a hook adds its installation here, so that every host gets the same
// engine. The protocol entries and the media tools are not part of it: InstallProtocols
// (app/protocols/Protocols.h) and InstallMediaTools (app/media/MediaSetup.h) install them, called
// by the same hosts.
#pragma once

void InstallDownloadEngine();
