/*
 * Keeps the OpenGL functions the renderer calls in one macro list, from which a struct of function
 * pointers is generated. Whoever expands the list supplies a macro taking return type, name and
 * parameters, so a function added there reaches each expansion without a second list to maintain.
 * The order of use is fixed: make a context current, run gl_load, then call through the struct
 * that gl() returns. The GL header supplies the types and constants, while the functions
 * themselves are reached through the loaded pointers and not through link-time symbols.
 */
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
  X(void, glFlush, (void))                                                                                     \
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
  X(void, glBindBuffer, (GLenum target, GLuint id))                                                           \
  X(void, glGenBuffers, (GLsizei n, GLuint* ids))                                                              \
  X(void, glDeleteBuffers, (GLsizei n, const GLuint* ids))                                                     \
  X(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage))                      \
  X(void, glVertexAttribPointer, (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, \
                                  const void* pointer))                                                       \
  X(void, glEnableVertexAttribArray, (GLuint index))                                                           \
  X(void, glDisableVertexAttribArray, (GLuint index))                                                          \
  X(void, glVertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w))                        \
  X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count))                                             \
  X(GLuint, glCreateShader, (GLenum type))                                                                     \
  X(void, glShaderSource, (GLuint shader, GLsizei count, const GLchar* const* text, const GLint* length))       \
  X(void, glCompileShader, (GLuint shader))                                                                    \
  X(void, glGetShaderiv, (GLuint shader, GLenum pname, GLint* out))                                            \
  X(void, glGetShaderInfoLog, (GLuint shader, GLsizei size, GLsizei* length, GLchar* log))                     \
  X(void, glDeleteShader, (GLuint shader))                                                                     \
  X(GLuint, glCreateProgram, (void))                                                                           \
  X(void, glAttachShader, (GLuint program, GLuint shader))                                                     \
  X(void, glLinkProgram, (GLuint program))                                                                     \
  X(void, glGetProgramiv, (GLuint program, GLenum pname, GLint* out))                                          \
  X(void, glGetProgramInfoLog, (GLuint program, GLsizei size, GLsizei* length, GLchar* log))                   \
  X(void, glDeleteProgram, (GLuint program))                                                                   \
  X(void, glUseProgram, (GLuint program))                                                                      \
  X(GLint, glGetUniformLocation, (GLuint program, const GLchar* name))                                         \
  X(void, glUniform1i, (GLint location, GLint v))                                                              \
  X(void, glUniform1f, (GLint location, GLfloat v))                                                            \
  X(void, glUniform1iv, (GLint location, GLsizei count, const GLint* v))                                       \
  X(void, glUniform4iv, (GLint location, GLsizei count, const GLint* v))                                       \
  X(void, glUniform4fv, (GLint location, GLsizei count, const GLfloat* v))                                     \
  X(void, glUniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* v))          \
  X(void, glGenSamplers, (GLsizei n, GLuint* ids))                                                             \
  X(void, glDeleteSamplers, (GLsizei n, const GLuint* ids))                                                    \
  X(void, glBindSampler, (GLuint unit, GLuint sampler))                                                        \
  X(void, glSamplerParameteri, (GLuint sampler, GLenum pname, GLint param))                                    \
  X(void, glSamplerParameterf, (GLuint sampler, GLenum pname, GLfloat param))                                  \
  X(void, glCullFace, (GLenum mode))                                                                           \
  X(void, glFrontFace, (GLenum mode))                                                                          \
  X(void, glPolygonOffset, (GLfloat factor, GLfloat units))                                                  \
  X(void, glBufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data))                \
  X(void*, glMapBufferRange, (GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access))           \
  X(GLboolean, glUnmapBuffer, (GLenum target))                                                                 \
  X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices))                      \
  X(void, glDrawElementsBaseVertex, (GLenum mode, GLsizei count, GLenum type, const void* indices,             \
                                     GLint base))

struct gl_functions {
// Turns a list entry into a member: X(void, glClear, (GLbitfield mask)) becomes a pointer named
// glClear to a function that takes a GLbitfield and returns void, set to nullptr. The parameter
// list carries its own parentheses in the list, so its commas do not split it into several macro
// arguments, and it can be pasted in unchanged as the function type's parameters. APIENTRY gives
// the pointer the calling convention of the platform's GL library; without it, calls could corrupt
// the stack where that differs from the default. The semicolon is part of the macro because the
// list puts nothing between its entries.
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
// True when rendering runs in the original's orientation and depth range (clip control is there).
bool gl_clip_upper_left();
// A compiled shader of that kind, or 0 with the compiler's log on stderr.
GLuint gl_compile_shader(GLenum kind, const char* text);

}  // namespace zv
