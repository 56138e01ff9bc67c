#pragma once
// gl_api: the OpenGL 3.3 core entry points the renderer uses, loaded through SDL once a context is
// current. Only the GL backend and the renderer's drawing code include this.

#include <GL/glcorearb.h>

namespace zv {

// X(return type, name, parameter list)
#define ZV_GL_FUNCTIONS(X)                                                                                    \
  X(const GLubyte*, glGetString, (GLenum name))                                                               \
  X(void, glGetIntegerv, (GLenum pname, GLint* data))                                                         \
  X(GLenum, glGetError, (void))                                                                                \
  X(void, glEnable, (GLenum cap))                                                                              \
  X(void, glDisable, (GLenum cap))                                                                             \
  X(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h))                                                \
  X(void, glScissor, (GLint x, GLint y, GLsizei w, GLsizei h))                                                 \
  X(void, glDepthRange, (GLdouble n, GLdouble f))                                                              \
  X(void, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a))                                          \
  X(void, glClearDepth, (GLdouble d))                                                                          \
  X(void, glClearStencil, (GLint s))                                                                           \
  X(void, glClear, (GLbitfield mask))                                                                          \
  X(void, glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a))                                   \
  X(void, glDepthMask, (GLboolean flag))                                                                       \
  X(void, glDepthFunc, (GLenum func))                                                                          \
  X(void, glBlendFunc, (GLenum s, GLenum d))                                                                   \
  X(void, glBlendEquation, (GLenum mode))                                                                      \
  X(void, glPolygonMode, (GLenum face, GLenum mode))                                                           \
  X(void, glFinish, (void))                                                                                    \
  X(void, glPixelStorei, (GLenum pname, GLint param))                                                          \
  X(void, glReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* data))      \
  X(void, glGenFramebuffers, (GLsizei n, GLuint* ids))                                                         \
  X(void, glDeleteFramebuffers, (GLsizei n, const GLuint* ids))                                                \
  X(void, glBindFramebuffer, (GLenum target, GLuint id))                                                       \
  X(GLenum, glCheckFramebufferStatus, (GLenum target))                                                         \
  X(void, glFramebufferRenderbuffer, (GLenum target, GLenum att, GLenum rbtarget, GLuint rb))                 \
  X(void, glFramebufferTexture2D, (GLenum target, GLenum att, GLenum textarget, GLuint tex, GLint level))      \
  X(void, glBlitFramebuffer, (GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1,     \
                              GLint dy1, GLbitfield mask, GLenum filter))                                     \
  X(void, glGenRenderbuffers, (GLsizei n, GLuint* ids))                                                        \
  X(void, glDeleteRenderbuffers, (GLsizei n, const GLuint* ids))                                               \
  X(void, glBindRenderbuffer, (GLenum target, GLuint id))                                                      \
  X(void, glRenderbufferStorage, (GLenum target, GLenum format, GLsizei w, GLsizei h))                         \
  X(void, glGenTextures, (GLsizei n, GLuint* ids))                                                             \
  X(void, glDeleteTextures, (GLsizei n, const GLuint* ids))                                                    \
  X(void, glBindTexture, (GLenum target, GLuint id))                                                           \
  X(void, glActiveTexture, (GLenum unit))                                                                      \
  X(void, glTexImage2D, (GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,       \
                         GLenum format, GLenum type, const void* data))                                       \
  X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param))                                         \
  X(void, glTexParameterf, (GLenum target, GLenum pname, GLfloat param))                                       \
  X(void, glGetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, void* data))                 \
  X(void, glGenVertexArrays, (GLsizei n, GLuint* ids))                                                         \
  X(void, glDeleteVertexArrays, (GLsizei n, const GLuint* ids))                                                \
  X(void, glBindVertexArray, (GLuint id))                                                                      \
  X(void, glBindBuffer, (GLenum target, GLuint id))

struct gl_functions {
#define ZV_GL_MEMBER(ret, name, params) ret(APIENTRY* name) params = nullptr;
  ZV_GL_FUNCTIONS(ZV_GL_MEMBER)
#undef ZV_GL_MEMBER
  // Optional: present with GL 4.5 or ARB_clip_control.
  void(APIENTRY* glClipControl)(GLenum origin, GLenum depth) = nullptr;
};

// The loaded entry points (valid while the renderer's context exists).
const gl_functions& gl();
// Loads every entry point through load (the context must be current); false when one is missing.
bool gl_load(void* (*load)(const char* name));

}  // namespace zv
